# A peer on the session bus for the messaging tests: answers Echo requests
# with the text reversed and 2n + the number of calls so far, and owns a
# name (Never) whose requests it never answers. Prints "ready" once both
# names are its own.
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


class Peer(dbus.service.Object):
    calls = 0

    @dbus.service.method('org.corvane.ToolTalk', in_signature='si', out_signature='si')
    def Echo(self, text, n):
        Peer.calls += 1
        return text[::-1], n * 2 + Peer.calls

    @dbus.service.method('org.corvane.ToolTalk', in_signature='s', out_signature='s',
                         async_callbacks=('ok', 'err'))
    def Never(self, text, ok, err):
        pass


names = [dbus.service.BusName('org.corvane.ToolTalk.Echo', bus),
         dbus.service.BusName('org.corvane.ToolTalk.Never', bus)]
Peer(bus, '/org/corvane/ToolTalk')
print('ready', flush=True)
GLib.MainLoop().run()
