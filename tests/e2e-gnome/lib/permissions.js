// The screenshot permission as the desktop's permission store keeps it: table "screenshot",
// entry "screenshot", one list of answers per app id (a program outside a sandbox has the empty
// app id).
const NAME = 'org.freedesktop.impl.portal.PermissionStore';
const PATH = '/org/freedesktop/impl/portal/PermissionStore';

export function screenshotPermission(bus) {
  const store = async () => (await bus.getProxyObject(NAME, PATH)).getInterface(NAME);
  return {
    // { appId: ['yes' | 'no'] }, empty when nothing is stored.
    async read() {
      try {
        const [entries] = await (await store()).Lookup('screenshot', 'screenshot');
        return entries;
      } catch (error) {
        if (/NotFound/.test(error.type ?? '') || /No entry/.test(error.text ?? error.message)) return {};
        throw error;
      }
    },
    set: async (answer, appId = '') => (await store()).SetPermission('screenshot', true, 'screenshot', appId, [answer]),
    async clear() {
      try {
        await (await store()).Delete('screenshot', 'screenshot');
      } catch (error) {
        if (!/NotFound/.test(error.type ?? '') && !/No entry/.test(error.text ?? error.message)) throw error;
      }
    },
  };
}
