// The simulated board's process entry: brings up the simulated hardware and the RTOS, then runs the firmware.
extern int zephyr_app_main(void);

int main(int argc, char **argv) {
    return zephyr_app_main();
}
