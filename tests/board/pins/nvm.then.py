# A power cycle later (a new start of the simulator on the same image): the bytes are still there.
import microcontroller
nvm = microcontroller.nvm
print("after power cycle:", nvm[0:12], nvm[100], nvm[4090:])
print(len(microcontroller.cpu.uid), microcontroller.cpu.uid)
