// The display and bus slots and their life across program runs: refresh from background work, the end
// of a run, release, and the collector's roots.
#include "shared-module/displayio/__init__.h"
#include "py/runtime.h"
#include "shared-bindings/busdisplay/BusDisplay.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"
#include "shared-module/displayio/terminal_hook.h"
#include "supervisor/shared/display.h"

// Keeps displays and buses in fixed slots and uses the type pointer at the start of each union to
// tell what a slot holds. Allocation only finds a free slot, which becomes taken when its type is
// filled in. Background work, reset, release and collection then walk the slots and dispatch on
// that type. The end of a run keeps live displays and buses, whereas release shuts them down and
// frees their slots.
primary_display_t displays[KORVY_DISPLAY_LIMIT];
primary_display_bus_t display_buses[KORVY_DISPLAY_LIMIT];
// An index into displays, or -1 for none.
static int8_t primary_display_number = -1;

// A slot never used has a null type from static initialisation, while a released one is marked
// with the None type; both count as free.
static bool slot_free(const qn_obj_base_t *base) {
    return base->type == nullptr || base->type == &qn_type_NoneType;
}

// Nothing is reserved: until the caller sets the type, a second call returns the same slot.
primary_display_t *allocate_display(void) {
    for (primary_display_t &slot : displays) {
        if (slot_free(&slot.display_base)) {
            return &slot;
        }
    }
    return nullptr;
}

primary_display_t *allocate_display_or_raise(void) {
    primary_display_t *slot = allocate_display();
    if (slot == nullptr) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Too many displays"));
    }
    return slot;
}

primary_display_bus_t *allocate_display_bus(void) {
    for (primary_display_bus_t &slot : display_buses) {
        if (slot_free(&slot.bus_base)) {
            return &slot;
        }
    }
    return nullptr;
}

primary_display_bus_t *allocate_display_bus_or_raise(void) {
    primary_display_bus_t *slot = allocate_display_bus();
    if (slot == nullptr) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Too many display busses; forgot displayio.release_displays() ?"));
    }
    return slot;
}

// The slot is checked as well as the number, so None is returned if the display has gone since it
// was chosen.
qn_obj_t common_hal_displayio_get_primary_display(void) {
    if (primary_display_number == 0 && !slot_free(&displays[0].display_base)) {
        return QN_OBJ_FROM_PTR(&displays[0]);
    }
    return qn_const_none;
}

// Only None or the live object in slot 0 itself is accepted. Anything else raises TypeError and
// leaves the earlier choice in place.
void common_hal_displayio_set_primary_display(qn_obj_t display) {
    if (display == qn_const_none) {
        primary_display_number = -1;
    } else if (display == QN_OBJ_FROM_PTR(&displays[0]) && !slot_free(&displays[0].display_base)) {
        primary_display_number = 0;
    } else {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q or %q, not %q"), QN_QSTR_Display,
                                QN_QSTR_AnyDisplay, QN_QSTR_None, qn_obj_get_type(display)->name);
    }
}

// With no display in the slot, the current choice is left unchanged.
void common_hal_displayio_auto_primary_display(void) {
    if (!slot_free(&displays[0].display_base)) {
        primary_display_number = 0;
    }
}

void displayio_background(void) {
    for (primary_display_t &slot : displays) {
        if (slot.display_base.type == &busdisplay_busdisplay_type) {
            busdisplay_busdisplay_background(&slot.display);
        }
    }
}

static void release_bus(primary_display_bus_t *slot) {
    if (slot->bus_base.type == &fourwire_fourwire_type) {
        common_hal_fourwire_fourwire_deinit(&slot->fourwire_bus);
    } else if (slot->bus_base.type == &i2cdisplaybus_i2cdisplaybus_type) {
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(&slot->i2cdisplay_bus);
    }
    // The type is overwritten last because it selects the deinit call above. Slots that were
    // already empty end up marked free too.
    slot->bus_base.type = &qn_type_NoneType;
}

// Displays go before buses, so each is released while the bus slots are still intact.
void common_hal_displayio_release_displays(void) {
    primary_display_number = -1;
    for (primary_display_t &slot : displays) {
        if (slot.display_base.type == &busdisplay_busdisplay_type) {
            release_busdisplay(&slot.display);
        }
        slot.display_base.type = &qn_type_NoneType;
    }
    for (primary_display_bus_t &slot : display_buses) {
        release_bus(&slot);
    }
    displayio_terminal_stop();
}

// Live buses move their data off the heap, which does not outlast the run, before the displays are
// reset.
void reset_displays(void) {
    for (primary_display_bus_t &slot : display_buses) {
        if (slot.bus_base.type == &fourwire_fourwire_type) {
            fourwire_fourwire_move_bus_off_heap(&slot.fourwire_bus);
        } else if (slot.bus_base.type == &i2cdisplaybus_i2cdisplaybus_type) {
            i2cdisplaybus_i2cdisplaybus_move_bus_off_heap(&slot.i2cdisplay_bus);
        } else {
            // A slot that holds neither kind of bus is normalised to the free marker.
            slot.bus_base.type = &qn_type_NoneType;
        }
    }
    for (primary_display_t &slot : displays) {
        if (slot.display_base.type == &busdisplay_busdisplay_type) {
            busdisplay_busdisplay_reset(&slot.display);
        }
    }
}

// The slots are static storage outside the heap, so the heap pointers held in them have to be
// reported to the collector here.
void displayio_gc_collect(void) {
    for (primary_display_t &slot : displays) {
        if (slot.display_base.type == &busdisplay_busdisplay_type) {
            busdisplay_busdisplay_collect_ptrs(&slot.display);
        }
    }
    for (primary_display_bus_t &slot : display_buses) {
        if (slot.bus_base.type == &fourwire_fourwire_type) {
            // The slot's address serves as the bus object because all members of the union start
            // at the same place.
            common_hal_fourwire_fourwire_collect_ptrs(QN_OBJ_FROM_PTR(&slot));
        } else if (slot.bus_base.type == &i2cdisplaybus_i2cdisplaybus_type) {
            common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs(QN_OBJ_FROM_PTR(&slot));
        }
    }
}
