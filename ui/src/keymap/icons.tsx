// Drawing of the palette's icon names.
import {
  AppWindow,
  Columns2,
  Copy,
  Download,
  Globe,
  Keyboard,
  Moon,
  Network,
  Palette,
  Plus,
  RotateCcw,
  Rows2,
  Search,
  Server,
  Settings,
  ShieldCheck,
  Sparkles,
  SquareTerminal,
  Sun,
  SunMoon,
  Terminal,
  X,
  ZoomIn,
  History,
  type LucideIcon,
} from "lucide-react";
import type { PaletteIcon } from "./palette";

const ICONS: Record<PaletteIcon, LucideIcon> = {
  plus: Plus,
  history: History,
  "app-window": AppWindow,
  x: X,
  copy: Copy,
  "columns-2": Columns2,
  "rows-2": Rows2,
  search: Search,
  sparkles: Sparkles,
  network: Network,
  "rotate-ccw": RotateCcw,
  settings: Settings,
  palette: Palette,
  "zoom-in": ZoomIn,
  keyboard: Keyboard,
  sun: Sun,
  moon: Moon,
  "sun-moon": SunMoon,
  download: Download,
  server: Server,
  "shield-check": ShieldCheck,
  globe: Globe,
  "square-terminal": SquareTerminal,
  terminal: Terminal,
};

export function PaletteIconView({ icon, size = 15 }: { icon: PaletteIcon; size?: number }) {
  const Icon = ICONS[icon] ?? Keyboard;
  return <Icon size={size} aria-hidden="true" />;
}
