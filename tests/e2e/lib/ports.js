import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';

// The kernel hands out the ports of this range for listen(0) and as the local ports of outgoing
// connections, so a port chosen from it can be taken again before the program that is given it
// binds it. Ports are chosen below it, where only a suite's own choice can meet another's.
function ephemeralStart() {
  try {
    const low = Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]);
    if (Number.isInteger(low) && low > 12000) return low;
  } catch {
    // No such file: the usual range.
  }
  return 32768;
}

function tryListen(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(null));
    server.listen(port, '127.0.0.1', () => {
      const bound = server.address().port;
      server.close(() => resolve(bound));
    });
  });
}

// A free TCP port on the loopback interface.
export async function freePort() {
  const high = ephemeralStart();
  const low = high - 12000;
  for (let i = 0; i < 50; i++) {
    const port = await tryListen(low + Math.floor(Math.random() * (high - low)));
    if (port !== null) return port;
  }
  const port = await tryListen(0);
  if (port === null) throw new Error('no free TCP port on the loopback interface');
  return port;
}
