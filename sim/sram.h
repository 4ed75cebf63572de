// The simulated board's 520 KiB SRAM at a fixed address, and how it is carved; relies on Linux memfd/mmap.
// The memory lives in a memfd, so a simulated reset (a re-exec of the process) can keep the noinit part.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define SIM_SRAM_SIZE (520 * 1024)
// The board main thread's stack: the interpreter's KORVY_STACK_SIZE (py/qnconfig.h), which the host program
// asserts is this size.
#define SIM_MAIN_STACK_SIZE (24 * 1024)
// The RP2350's address. Under AddressSanitizer that range is shadow memory, so the SRAM moves below it;
// decided when the program runs, since a sanitized program (a fuzzer) may link this file unsanitized.
uintptr_t sim_sram_base_address(void);
#define SIM_SRAM_BASE (sim_sram_base_address())

// Arena of the RTOS's general-purpose allocator (platform/sys_heap.h).
#ifndef KV_SYS_HEAP_SIZE
#define KV_SYS_HEAP_SIZE (32 * 1024)
#endif
#define SIM_NOINIT_SIZE 256

// Memory map, from the bottom:
//   +0x00000  main thread stack   SIM_MAIN_STACK_SIZE (24 KiB); an overflow runs off the bottom and faults
//   +0x06000  system heap arena   KV_SYS_HEAP_SIZE (32 KiB)
//   +0x0E000  outer heap region   the rest (474880 bytes with the defaults)
//   +0x81F00  noinit RAM          SIM_NOINIT_SIZE (256 bytes), kept across a simulated reset
#define SIM_MAIN_STACK_OFFSET 0
#define SIM_SYS_HEAP_OFFSET (SIM_MAIN_STACK_OFFSET + SIM_MAIN_STACK_SIZE)
#define SIM_HEAP_REGION_OFFSET (SIM_SYS_HEAP_OFFSET + KV_SYS_HEAP_SIZE)
#define SIM_NOINIT_OFFSET (SIM_SRAM_SIZE - SIM_NOINIT_SIZE)
#define SIM_HEAP_REGION_SIZE (SIM_NOINIT_OFFSET - SIM_HEAP_REGION_OFFSET)

static_assert(SIM_HEAP_REGION_OFFSET % 8 == 0 && SIM_NOINIT_OFFSET > SIM_HEAP_REGION_OFFSET, "SRAM carving");

// Maps the SRAM once (later calls do nothing). After a simulated reset it adopts the memory handed over and
// clears all of it but the noinit RAM; at power-on the memory starts zeroed. Exits the process when the
// address range is taken, since no firmware can run without its RAM.
void sim_sram_init(void);
// True when this start adopted the memory of the process before it (a simulated reset, not power-on).
bool sim_sram_survived_reset(void);
// Makes the memory inheritable by the program about to replace this process through exec.
void sim_sram_hand_over(void);

uint8_t *sim_sram_base(void);  // maps on first use
void *sim_noinit_ram(void);
size_t sim_noinit_ram_size(void);
void *sim_main_stack(void);
size_t sim_main_stack_size(void);
void *sim_sys_heap_arena(void);
size_t sim_sys_heap_arena_size(void);
// The part of SRAM left for the outer heap.
void sim_sram_heap_region(void **start, size_t *size);
