# Opens both UARTs and an encoder and leaves them open: the end of this run must release them.
import board, busio, rotaryio
held = [busio.UART(board.GP0, board.GP1), busio.UART(board.GP4, board.GP5, rts=board.GP7, cts=board.GP6),
        rotaryio.IncrementalEncoder(board.GP10, board.GP11)]
