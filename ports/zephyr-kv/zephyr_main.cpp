// The application entry that the RTOS calls on its main thread.
#include <stdio.h>

int main(void) {
    printf("Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a\n");
    return 0;
}
