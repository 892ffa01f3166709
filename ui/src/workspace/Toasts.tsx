import { CircleAlert, CircleCheck, Info } from "lucide-react";
import { useApp } from "../store/store";

export function Toasts() {
  const toasts = useApp((s) => s.toasts);
  return (
    <div className="toasts" data-testid="toasts">
      {toasts.map((toast) => (
        <div key={toast.id} className={`toast ${toast.tone}`} data-testid="toast" data-tone={toast.tone} role="status">
          {toast.tone === "error" ? <CircleAlert size={16} /> : toast.tone === "success" ? <CircleCheck size={16} /> : <Info size={16} />}
          <span>{toast.text}</span>
        </div>
      ))}
    </div>
  );
}
