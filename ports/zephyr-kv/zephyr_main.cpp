// The application entry on the RTOS main thread: hands over to the run loop, which never returns in
// normal operation. Relies on main/main.h.
#include "main/main.h"

int main(void) {
    return korvane_main();
}
