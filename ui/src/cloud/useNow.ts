import { useEffect, useState } from "react";

/**
 * The current time, renewed so that "2 minutes ago" keeps up while it is shown: `everyMs` is the
 * wait before the next renewal, or a function of the time last taken that gives it (a label that
 * counts seconds asks for every second, one that counts minutes for less).
 */
export function useNow(everyMs: number | ((now: Date) => number) = 30_000): Date {
  const [now, setNow] = useState(() => new Date());
  const wait = typeof everyMs === "number" ? everyMs : everyMs(now);
  useEffect(() => {
    const timer = setTimeout(() => setNow(new Date()), wait);
    return () => clearTimeout(timer);
  }, [now, wait]);
  return now;
}
