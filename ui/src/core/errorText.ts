/** Turns any rejection into text that can be shown to the user. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && "message" in error && typeof error.message === "string") {
    return error.message;
  }
  try {
    return String(error);
  } catch {
    return "Unknown error";
  }
}
