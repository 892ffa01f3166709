import { ArrowDownToLine, LoaderCircle, RotateCcw } from "lucide-react";
import type { PillIcon } from "./updateState";

export function UpdateIcon({ icon, size = 14 }: { icon: PillIcon; size?: number }) {
  if (icon === "download") return <ArrowDownToLine size={size} aria-hidden="true" />;
  if (icon === "loader") return <LoaderCircle size={size} className="spin" aria-hidden="true" />;
  return <RotateCcw size={size} aria-hidden="true" />;
}
