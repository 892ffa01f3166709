import { CloudCard } from "../cloud/CloudCard";
import { VaultCard } from "../connections/VaultCard";
import { updateSettings } from "../store/settings";
import { useApp } from "../store/store";
import { CheckboxRow } from "./controls";

export const KEEP_ALIVE_HINT = "ssh sends a keepalive every 30 seconds, so idle sessions survive routers and a dead one is noticed.";

export function ConnectionsPage() {
  const keepAlive = useApp((s) => s.settings.connections.keepAlive);
  const sshPath = useApp((s) => s.appInfo?.sshPath ?? null);
  return (
    <>
      <VaultCard />
      <CloudCard />
      <CheckboxRow
        label="Keep connections alive"
        hint={KEEP_ALIVE_HINT}
        checked={keepAlive}
        onChange={(on) => updateSettings((d) => void (d.connections.keepAlive = on))}
      />
      {sshPath !== null && (
        <div className="settings-faint" data-testid="settings-ssh-path">
          ssh: {sshPath}
        </div>
      )}
    </>
  );
}
