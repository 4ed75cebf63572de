// The web workflow's radio (supervisor/shared/web_workflow/web_wifi.h) on a board without Wi-Fi: always
// off, so the workflow never starts.
#include "supervisor/shared/web_workflow/web_wifi.h"

bool web_wifi_enabled(void) { return false; }
void web_wifi_set_enabled(bool) {}
int web_wifi_connect(const char *, size_t, const char *, size_t, uint32_t) { return 1; }
uint32_t web_wifi_ipv4_address(void) { return 0; }
