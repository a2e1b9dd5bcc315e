/* A program of someone else's, built against the installed libvelm. */
#include <libvelm.h>
#include <stdio.h>

int main(void) {
    uint8_t major = 0;
    uint8_t minor = 0;
    if (velm_get_lib_version(&major, &minor) != VELM_OK) return 1;
    printf("libvelm %02d.%02d\n", major, minor);

    /* The exported settings are the library's own, not copies. */
    if (velm_set_message_level(0) != VELM_OK || g_error_message_open != 0) return 2;
    if (velm_get_lib_version(NULL, &minor) != VELM_ERR_PARAM_NULL_POINTER) return 3;
    if (velm_close() != VELM_ERR_INIT) return 4;
    return 0;
}
