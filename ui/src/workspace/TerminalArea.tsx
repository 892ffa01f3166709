import { useEffect, useRef, useState, type PointerEvent } from "react";
import type { PaneNode, PaneSplit, Tab } from "../core/paneTree";
import { useApp } from "../store/store";
import { FindBar } from "./FindBar";
import { focusPane, resizeSplit, session } from "./workspace";

function Pane({ id, tabVisible, tabId, inSplit }: { id: string; tabVisible: boolean; tabId: string; inSplit: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const focused = useApp((s) => s.tabs.find((t) => t.id === tabId)?.focused === id);
  const findOpen = useApp((s) => s.findOpen);

  useEffect(() => {
    const s = session(id);
    if (s && host.current) s.attach(host.current);
  }, [id]);

  useEffect(() => {
    session(id)?.setVisible(tabVisible);
  }, [id, tabVisible]);

  return (
    <div
      className={`pane${focused ? " focused" : ""}${inSplit ? " in-split" : ""}`}
      data-testid="pane"
      data-session={id}
      data-focused={focused ? "true" : "false"}
      onMouseDown={() => focusPane(id)}
      onFocus={() => focusPane(id)}
    >
      <div className="pane-host" ref={host} />
      {inSplit && !focused && <div className="pane-dim" />}
      {findOpen && focused && tabVisible && session(id) && <FindBar session={session(id)!} />}
    </div>
  );
}

function Divider({ split }: { split: PaneSplit }) {
  const [dragging, setDragging] = useState(false);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const container = event.currentTarget.parentElement;
    if (!container) return;
    const rect = container.getBoundingClientRect();
    setDragging(true);
    const move = (e: globalThis.PointerEvent) => {
      const ratio = split.dir === "row" ? (e.clientX - rect.left) / rect.width : (e.clientY - rect.top) / rect.height;
      resizeSplit(split.id, ratio);
    };
    const up = () => {
      setDragging(false);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div
      className={`divider ${split.dir}${dragging ? " dragging" : ""}`}
      data-testid="divider"
      data-split={split.id}
      onPointerDown={onPointerDown}
      onDoubleClick={() => resizeSplit(split.id, 0.5)}
    />
  );
}

function Node({ node, tabVisible, tabId, inSplit }: { node: PaneNode; tabVisible: boolean; tabId: string; inSplit: boolean }) {
  if (node.kind === "leaf") return <Pane id={node.session} tabVisible={tabVisible} tabId={tabId} inSplit={inSplit} />;
  return (
    <div className={`split ${node.dir}`} data-testid="split" data-split={node.id}>
      <div className="split-child" style={{ flex: `${node.ratio} 1 0` }}>
        <Node node={node.a} tabVisible={tabVisible} tabId={tabId} inSplit />
      </div>
      <Divider split={node} />
      <div className="split-child" style={{ flex: `${1 - node.ratio} 1 0` }}>
        <Node node={node.b} tabVisible={tabVisible} tabId={tabId} inSplit />
      </div>
    </div>
  );
}

function Layer({ tab }: { tab: Tab }) {
  const visible = useApp((s) => s.activeTab === tab.id);
  return (
    <div className={`tab-layer${visible ? " visible" : ""}`} data-testid="tab-layer" data-tab={tab.id}>
      <Node node={tab.root} tabVisible={visible} tabId={tab.id} inSplit={false} />
    </div>
  );
}

export function TerminalArea() {
  const tabs = useApp((s) => s.tabs);
  return (
    <main className="terminal-area" data-testid="terminal-area">
      {tabs.map((tab) => (
        <Layer key={tab.id} tab={tab} />
      ))}
    </main>
  );
}
