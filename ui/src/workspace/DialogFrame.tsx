import { X } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";

export interface DialogFrameProps {
  label: string;
  onClose: () => void;
  /** The palette sits near the top instead of the centre. */
  top?: boolean;
  /** The standard header: this title, the icon before it and a close button. */
  title?: string;
  icon?: ReactNode;
  children: ReactNode;
}

/** Backdrop and box shared by every dialog. Escape closes it and goes no further. */
export function DialogFrame({ label, onClose, top, title, icon, children }: DialogFrameProps) {
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      close.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  return (
    <div
      className={`dialog-backdrop${top ? " top" : ""}`}
      data-testid="dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close.current();
      }}
    >
      <div className="dialog" role="dialog" aria-label={label} data-testid="dialog">
        {title !== undefined && (
          <div className="dialog-header" data-testid="dialog-header">
            {icon}
            <span className="dialog-title">{title}</span>
            <button type="button" className="dialog-close" title="Close (Esc)" aria-label="Close (Esc)" onClick={() => close.current()}>
              <X size={15} aria-hidden="true" />
            </button>
          </div>
        )}
        {children}
      </div>
    </div>
  );
}
