# A peer on the session bus for the messaging tests: answers Echo requests
# with the text reversed and 2n + the number of calls so far, owns a name
# (Never) whose requests it never answers, and answers Stray requests in
# upper case after sending the caller a request it never asked for. Prints
# "ready" once the names are its own.
import dbus
import dbus.lowlevel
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

    @dbus.service.method('org.corvane.ToolTalk', in_signature='s', out_signature='s',
                         sender_keyword='sender')
    def Stray(self, text, sender=None):
        unasked = dbus.lowlevel.MethodCallMessage(sender, '/org/corvane/ToolTalk', 'org.corvane.ToolTalk',
                                                  'Unasked')
        unasked.append('stray', signature='s')
        bus.send_message(unasked)
        return text.upper()


names = [dbus.service.BusName('org.corvane.ToolTalk.' + n, bus) for n in ('Echo', 'Never', 'Stray')]
Peer(bus, '/org/corvane/ToolTalk')
print('ready', flush=True)
GLib.MainLoop().run()
