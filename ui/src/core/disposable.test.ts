import { afterEach, describe, expect, it, vi } from "vitest";
import { DisposableStore, Emitter } from "./disposable";

afterEach(() => vi.restoreAllMocks());

describe("Emitter", () => {
  it("tells listeners in order until they unsubscribe, also from inside a listener", () => {
    const emitter = new Emitter<number>();
    const heard: string[] = [];
    emitter.event((n) => {
      heard.push(`a${n}`);
      if (n === 2) second.dispose();
    });
    const second = emitter.event((n) => heard.push(`b${n}`));
    const same = (n: number) => heard.push(`c${n}`);
    const c1 = emitter.event(same);
    emitter.event(same);
    emitter.fire(1);
    emitter.fire(2);
    c1.dispose();
    emitter.fire(3);
    expect(heard).toEqual(["a1", "b1", "c1", "c1", "a2", "c2", "c2", "a3", "c3"]);
  });

  it("reports a failing listener and still tells the rest", () => {
    const reported = vi.spyOn(Promise, "reject").mockReturnValue(Promise.resolve());
    const emitter = new Emitter<string>();
    const heard: string[] = [];
    emitter.event(() => {
      throw new Error("listener failed");
    });
    emitter.event((value) => heard.push(value));
    emitter.fire("x");
    expect(heard).toEqual(["x"]);
    expect(reported).toHaveBeenCalledWith(new Error("listener failed"));
  });

  it("tells no one once disposed, not even later subscribers", () => {
    const emitter = new Emitter<string>();
    const heard: string[] = [];
    emitter.event((value) => heard.push(value));
    emitter.dispose();
    emitter.event((value) => heard.push(`late ${value}`));
    emitter.fire("x");
    expect(heard).toEqual([]);
  });
});

describe("DisposableStore", () => {
  it("disposes in reverse order once, and what is added afterwards at once", () => {
    const store = new DisposableStore();
    const order: string[] = [];
    const item = (name: string) => ({ dispose: () => void order.push(name) });
    store.add(item("first"));
    store.add(item("second"));
    store.dispose();
    store.dispose();
    store.add(item("late"));
    expect(order).toEqual(["second", "first", "late"]);
  });
});
