# usb_hid on a board no computer has configured: the built-in devices, every argument check, send_report
# failing after its wait, enable and disable changing usb_hid.devices within the run.
import usb_hid

Device = usb_hid.Device
print(len(usb_hid.devices), [(d.usage_page, d.usage) for d in usb_hid.devices])
print(usb_hid.get_boot_device())
k = Device.KEYBOARD


def make(ids=(1,), ins=(1,), outs=(0,), page=1, usage=1):
    return Device(report_descriptor=b"\x05\x01", usage_page=page, usage=usage, report_ids=ids,
                  in_report_lengths=ins, out_report_lengths=outs)


cases = [
    lambda: k.send_report(bytes(7)),
    lambda: k.send_report(bytes(8), 2),
    lambda: make((1, 2), (8, 4), (1, 0)).send_report(bytes(8)),
    lambda: make((0, 1), (1, 1), (0, 0)),
    lambda: make((1, 2), (1,), (0, 0)),
    lambda: make(page=0),
    lambda: make(usage=0x10000),
    lambda: make((), (), ()),
    lambda: make((1,) * 7, (1,) * 7, (0,) * 7),
    lambda: make((256,)),
    lambda: make(ins=(-1,)),
    lambda: Device(usage_page=1, usage=1, report_ids=(1,), in_report_lengths=(1,), out_report_lengths=(0,)),
    lambda: usb_hid.enable((1,)),
    lambda: usb_hid.enable((k,) * 9),
    lambda: usb_hid.enable((), boot_device=3),
    lambda: usb_hid.set_interface_name(""),
    lambda: usb_hid.set_interface_name("x" * 127),
    lambda: usb_hid.set_interface_name(5),
]
for case in cases:
    try:
        case()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)

print(k.get_last_received_report())
try:
    k.send_report(bytes(8))
except OSError as e:
    print("OSError", e)
usb_hid.set_interface_name("Pad")
pad = make((4, 5), (3, 1), (2, 0), usage=5)
usb_hid.enable((pad, k), boot_device=1)
print(len(usb_hid.devices), usb_hid.devices[0].usage, usb_hid.devices[1] is k)
print(pad.get_last_received_report(4), usb_hid.devices[0].get_last_received_report(4))
usb_hid.disable()
print(usb_hid.devices)
