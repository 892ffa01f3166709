#!/usr/bin/env python3
"""What a start looks like on the screen: exec -> window mapped -> its first drawn frame -> the
shell's prompt, per start and as medians. The harness's term-startup times the window and the
prompt; this adds the frame between them, as a window can map and stay blank (black here) until
its page has drawn. A frame counts as drawn once the window's top third shows more than two colours.

Usage, on an X display (Xvfb), with the shared harness beside the checkout:
  DISPLAY=:N bench/window/first_frame.py [--env NAME=VALUE]... RUNS COMMAND...
  e.g. bench/window/first_frame.py --env ORVANE_BIN=build/release/bin/orvane 5 ../shared/bench/orvane-fresh
       bench/window/first_frame.py 5 build/bench/bench/bare_window
Starts are run as the harness runs them (its environment, home and .bashrc), after one warm-up.
"""
import argparse
import os
import statistics
import sys
import time
import types

HARNESS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "bench")
sys.path.insert(0, os.environ.get("BENCH_DIR", HARNESS))
import termbench as tb  # noqa: E402


def colours(data, step=97):
    """Distinct colours among every step-th pixel of a 32-bit image."""
    return len({bytes(data[i:i + 3]) for i in range(0, len(data) - 3, 4 * step)})


def one_start(ctx, timeout):
    with tb.Terminal(ctx) as term:
        window = term.wait_window(timeout)
        drawn = None
        deadline = tb.now() + timeout
        while tb.now() < deadline:
            gx, gy, gw, gh = term.geometry()
            iw, ih, data = term.x.get_image(gx, gy, min(gw, 480), max(40, gh // 3))[2:]
            at = tb.now() - term.t0
            if drawn is None and colours(data) > 2:
                drawn = at
            if tb.find_prompt(iw, ih, data) is not None:
                return window * 1000, (drawn if drawn is not None else at) * 1000, at * 1000
            time.sleep(0.002)
        raise tb.BenchError("the prompt was not drawn")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("runs", type=int)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--timeout", type=float, default=20)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    a = parser.parse_args()
    args = types.SimpleNamespace(command=a.command, env=a.env, dbus=False, window_class=None,
                                 timeout=a.timeout, cooldown=1)
    ctx = tb.Context(args)
    rows = []
    try:
        for i in range(a.runs + 1):
            window, drawn, prompt = one_start(ctx, a.timeout)
            print(f"  {'warm-up' if i == 0 else f'run {i}'}: window {window:.0f} ms, first frame "
                  f"{drawn:.0f} ms, prompt {prompt:.0f} ms", flush=True)
            if i:
                rows.append((window, drawn, prompt))
            time.sleep(1)
    finally:
        ctx.close()
    med = [statistics.median(r[k] for r in rows) for k in range(3)]
    print(f"median of {len(rows)}: window {med[0]:.0f} ms, first frame {med[1]:.0f} ms "
          f"({med[1] - med[0]:.0f} after the window), prompt {med[2]:.0f} ms")


if __name__ == "__main__":
    main()
