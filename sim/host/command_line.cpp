// The simulator's command line: one table of options with the modes they belong to, the help text and the
// version banner. Relies on POSIX stat and access for the folders it checks.
#include "sim/host/command_line.h"
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "shared/runtime/version.h"
#include "sim/sim_options.h"
#include "sim/usbip_server.h"

// Turns argv into a filled sim_command_line_t or an exit status. sim_parse_command_line picks the
// mode from the first word, and parse_arguments then looks up each option in the options table,
// which says which modes take it and which struct field receives it. Checks that involve several
// options, or the disk, wait until the loop has seen every argument. Errors go through one-line
// messages on stderr and come back as SIM_EXIT_CANNOT_RUN, so the first one ends parsing. The
// stored strings point into argv, or at a literal default, and must not be freed; only the
// operands array is allocated.
static const char usage[] =
    "Usage: korvane-sim [--image PATH] [--format] [--host-dir DIR] [--log FILE] [--pty] [--world FILE]\n"
    "                   [--usbip [[ADDR:]PORT]] [--drive DIR] [--board-index N] [--display-png FILE]\n"
    "                   [--display-window]\n"
    "       korvane-sim run [FILE.py] [--image PATH] [--format] [--files DIR] [--log FILE] [--world FILE]\n"
    "                   [--board-index N] [--display-png FILE] [--display-window]\n"
    "       korvane-sim drive ls|cat|get|put|rm|mkdir|df|fsck [-r] [--image PATH] [PATH...]\n"
    "       korvane-sim --help | --version\n"
    "Runs the Halvern Korvane firmware on a simulated Raspberry Pi Pico 2 W; the console is this terminal.\n"
    "Every option that takes a value may also be written --option=VALUE.\n"
    "\n"
    "Keys on this terminal (not with --pty, nor in run):\n"
    "  Ctrl-]          quits the simulator (so does the end of input)\n"
    "  Ctrl-\\          presses the reset button\n"
    "  Ctrl-^          presses the boot button (Ctrl-6 on most keyboards)\n"
    "  every other key, Ctrl-C included, goes to the board\n"
    "\n"
    "  --image PATH    flash image file (default: " SIM_DEFAULT_IMAGE_PATH "). A missing file is created and\n"
    "                  the board makes its drive with the starter files on first boot. A file that is not\n"
    "                  a 4 MiB flash image is refused, and so is an image another simulator is using\n"
    "  --format        erase an image that is not a flash image (the board then makes a fresh drive)\n"
    "  --host-dir DIR  a computer's copies onto the drive: files and folders renamed into DIR (names\n"
    "                  starting with '.' are left alone) are written onto the drive and removed from DIR,\n"
    "                  which triggers auto-reload as a copy over USB does; what the drive cannot take stays\n"
    "  --log FILE      write the RTOS log to FILE (default: the log is kept in memory only); it tells\n"
    "                  when the boot window opens and closes\n"
    "  --pty           plug the board into this computer and put its USB console serial port on a new\n"
    "                  pseudo-terminal, whose path is printed, for a serial terminal program (picocom,\n"
    "                  screen, pyserial); it stays across the board's resets. Ctrl-C here quits\n"
    "  --world FILE    what is wired to the board (TOML: [[led]], [[button]], [[encoder]], [[uart]],\n"
    "                  [[i2c_device]], [[spi_device]] and [[display]] tables on its pins, Wi-Fi networks\n"
    "                  as [[access_point]] and names as [[host]], a record file of LED transitions, a\n"
    "                  control FIFO for presses and turns; see docs/user-guide.md); default: a LED on\n"
    "                  GP15 and a button to ground on GP14. A file with errors is refused\n"
    "  --board-index N which of several boards on this PC this one is (0-252, default 0): its Wi-Fi\n"
    "                  address is 127.0.K.(2+N) on network K, and its unique ID and MAC address differ\n"
    "  --usbip [[ADDR:]PORT]  serve the board's USB port over USB/IP on ADDR (default 127.0.0.1), port\n"
    "                  PORT (default 3240): `usbip list -r 127.0.0.1` lists the board, a USB/IP host\n"
    "                  attaches it\n"
    "  --drive DIR     plug the board into this computer: its drive appears in the empty folder DIR (FUSE),\n"
    "                  read and written by SCSI commands over the board's USB port as a PC's driver does;\n"
    "                  a file is on the drive, and auto-reload sees it, once it is closed. Unmounted when\n"
    "                  the simulator ends (fusermount3 -u DIR after a crash)\n"
    "  --display-png FILE  write the glass of the world's first [[display]] to FILE as a PNG after every\n"
    "                  refresh that sent pixels\n"
    "  --display-window  show that glass live in a window, scaled up (needs a graphical display)\n"
    "  --help          show this text\n"
    "  --version       show the firmware's version banner\n"
    "\n"
    "run: one program, as a shell command. FILE.py goes on the drive as code.py (on a fresh temporary\n"
    "image unless --image is given: then it replaces that image's code.py for good; --files DIR first\n"
    "copies that folder, subfolders included, onto the drive), the board boots and runs it, and the\n"
    "simulator ends when the program does. stdout carries only the program's output and traceback, with\n"
    "plain \"\\n\" line ends (the board's \"\\r\\n\"); stdin is the board's console input. Without FILE.py the\n"
    "drive's own code file runs. No boot-time safe-mode window: the board starts as a debug probe starts\n"
    "it. Exit status: 0 when the program finished, 1 after an uncaught exception, 130 after\n"
    "KeyboardInterrupt (the first SIGINT is Ctrl-C for the program), the value of SystemExit.\n"
    "\n"
    "drive: the drive's files from this computer while the board is off (an image that a running\n"
    "simulator uses is refused; a missing image is not created). Drive paths start at its root.\n"
    "  ls [PATH...]             list folders (default /) and files, with sizes\n"
    "  cat PATH...              print files\n"
    "  get PATH [HOSTPATH]      copy a file (with -r a folder) off the drive; HOSTPATH defaults to its\n"
    "                           name in the current folder, or inside HOSTPATH when that is a folder\n"
    "  put HOSTPATH [PATH]      copy a file (with -r a folder, such as lib) onto the drive; PATH\n"
    "  put HOSTPATH... FOLDER   defaults to /, and an existing folder receives it under its own name\n"
    "  rm PATH...               remove files and empty folders (with -r folders and what they hold)\n"
    "  mkdir PATH...            make folders\n"
    "  df                       the drive's label, size and free space\n"
    "  fsck                     check the drive without changing it (status 1 when it finds faults)\n"
    "\n"
    "Buttons: SIGUSR1 or Ctrl-\\ presses the reset button (the board restarts, the flash and its\n"
    "not-initialised RAM are kept; pressed within the boot window, the first second after start-up by\n"
    "default, it starts in safe mode); SIGUSR2 or Ctrl-^ presses the boot button.\n"
    "\n"
    "Exit status: 2 when the simulator could not run (the reason is on stderr); drive commands give 1\n"
    "when one of their paths failed.\n";

// Accepts a whole decimal number from 0 to 252. Testing end against text rejects a string with no
// digits, and testing *end rejects trailing text such as "12x". A number too large for long comes
// back as LONG_MAX and fails the upper bound. The limit keeps the last address byte, 2+N, at 254
// or below. The number itself is discarded: the field keeps the text.
static bool sim_board_index_valid(const char *text) {
    char *end;
    long n = strtol(text, &end, 10);
    return *end == '\0' && end != text && n >= 0 && n <= 252;
}

// Stands in for a --usbip without a value. It passes through the same address check as a typed
// value, so it has to stay in a form that sim_usbip_parse_address accepts.
#define DEFAULT_USBIP_ADDRESS "127.0.0.1:3240"

// One bit per mode, so that a table row can belong to several: the board is 1, run is 2 and drive
// is 4, and --image, valid in all three, has the mask 7.
enum {
    FOR_BOARD = 1 << SIM_MODE_BOARD,
    FOR_RUN = 1 << SIM_MODE_RUN,
    FOR_DRIVE = 1 << SIM_MODE_DRIVE,
};

// Exactly one of value and flag is set in a row. The parser tests flag first and otherwise writes
// through value unchecked, so a row with both null would write through a null member pointer.
typedef struct {
    const char *name;
    unsigned modes;
    const char *sim_command_line_t::*value;  // NULL for a switch
    bool sim_command_line_t::*flag;
} option_t;

// A new option needs a field in sim_command_line_t, a row here and its lines in the usage text;
// the parsing loop then handles it without change, unless its value may be left out as for
// --usbip. Two rows may share a field, as --recursive and -r do.
static const option_t options[] = {
    {"--image", FOR_BOARD | FOR_RUN | FOR_DRIVE, &sim_command_line_t::image, nullptr},
    {"--log", FOR_BOARD | FOR_RUN, &sim_command_line_t::log, nullptr},
    {"--host-dir", FOR_BOARD, &sim_command_line_t::host_dir, nullptr},
    {"--files", FOR_RUN, &sim_command_line_t::files, nullptr},
    {"--world", FOR_BOARD | FOR_RUN, &sim_command_line_t::world, nullptr},
    {"--format", FOR_BOARD | FOR_RUN, nullptr, &sim_command_line_t::format},
    {"--pty", FOR_BOARD, nullptr, &sim_command_line_t::pty},
    {"--usbip", FOR_BOARD, &sim_command_line_t::usbip, nullptr},
    {"--drive", FOR_BOARD, &sim_command_line_t::drive, nullptr},
    {"--board-index", FOR_BOARD | FOR_RUN, &sim_command_line_t::board_index, nullptr},
    {"--display-png", FOR_BOARD | FOR_RUN, &sim_command_line_t::display_png, nullptr},
    {"--display-window", FOR_BOARD | FOR_RUN, nullptr, &sim_command_line_t::display_window},
    {"--recursive", FOR_DRIVE, nullptr, &sim_command_line_t::recursive},
    {"-r", FOR_DRIVE, nullptr, &sim_command_line_t::recursive},
};

// Indexed by sim_mode_t, so the order has to follow that enum.
static const char *const mode_names[] = {"the board", "run", "drive"};

// Used as a printf format, fmt must hold exactly one %s, which is why even fixed messages pass a
// word for what. Returning the status lets a caller report and leave in a single statement.
static int bad(const char *fmt, const char *what) {
    fputs("korvane-sim: ", stderr);
    fprintf(stderr, fmt, what);
    fputs(" (see --help)\n", stderr);
    return SIM_EXIT_CANNOT_RUN;
}

// The option named by arg (up to an '='), or NULL.
static const option_t *find_option(const char *arg, size_t name_len) {
    for (const option_t &opt : options) {
        // Comparing lengths first demands the full name: "--im" does not match "--image", while
        // "--log=out.txt" arrives with name_len 5 and matches "--log". strncmp is needed because
        // arg goes on past the name when an '=' follows.
        if (strlen(opt.name) == name_len && strncmp(opt.name, arg, name_len) == 0) {
            return &opt;
        }
    }
    return nullptr;
}

// A folder the simulator removes files from, or mounts the drive on, must exist and be writable.
static int check_folder(const char *option, const char *dir) {
    struct stat st;
    // The first failing test decides the error. A path that exists but is no folder leaves errno
    // unset, so ENOTDIR is supplied by hand. Write and search permission are both needed to add or
    // remove entries in a folder.
    int err = stat(dir, &st) != 0 ? errno : !S_ISDIR(st.st_mode) ? ENOTDIR : access(dir, W_OK | X_OK) != 0 ? errno : 0;
    if (err != 0) {
        fprintf(stderr, "korvane-sim: %s '%s': %s\n", option, dir, strerror(err));
        return SIM_EXIT_CANNOT_RUN;
    }
    return 0;
}

// The arguments from first on, into *cl; drive operands go to cl->operands in their order, so that options
// may stand anywhere.
static int parse_arguments(int argc, char **argv, int first, sim_command_line_t *cl) {
    for (int i = first; i < argc; i++) {
        char *arg = argv[i];
        // Takes effect as soon as it is reached, so an error in an earlier argument is reported
        // instead of the help. Status 1 tells the caller to stop although nothing went wrong.
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(usage, stdout);
            return 1;
        }
        if (strcmp(arg, "--version") == 0) {
            puts(KORVANE_VERSION_BANNER);
            return 1;
        }
        // A lone "-" counts as an operand, not as an option. Run mode takes one operand as its
        // program and refuses a second; board mode refuses the first.
        if (arg[0] != '-' || strcmp(arg, "-") == 0) {
            if (cl->mode == SIM_MODE_RUN && cl->program == nullptr) {
                cl->program = arg;
            } else if (cl->mode == SIM_MODE_DRIVE) {
                // Needs no bounds check: the array has argc slots and the program name and "drive"
                // never land in it. For "korvane-sim drive ls /lib", argc is 4 and two slots are
                // filled, which leaves null entries after the last operand.
                cl->operands[cl->n_operands++] = arg;
            } else {
                return bad("unexpected argument '%s'", arg);
            }
            continue;
        }
        // Only the first '=' splits name from value, so "--log=a=b" names the file "a=b".
        const char *equals = strchr(arg, '=');
        size_t name_len = equals ? (size_t)(equals - arg) : strlen(arg);
        const option_t *opt = find_option(arg, name_len);
        if (opt == nullptr) {
            return bad("unknown option '%s'", arg);
        }
        // For --files in board mode the mask is 2 and the mode's bit is 1, so the result is 0 and
        // the option is refused by name rather than called unknown.
        if ((opt->modes & (1u << cl->mode)) == 0) {
            fprintf(stderr, "korvane-sim: %s is not an option of %s (see --help)\n", opt->name,
                    mode_names[cl->mode]);
            return SIM_EXIT_CANNOT_RUN;
        }
        // A switch can only be turned on. Any '=' is refused, even with nothing after it, so that
        // "--pty=0" is not taken as on.
        if (opt->flag != nullptr) {
            if (equals) {
                return bad("%s takes no value", opt->name);
            }
            cl->*opt->flag = true;
            continue;
        }
        // The USB/IP port may be left out: the next argument is its value only when it is not an option.
        bool optional = opt->value == &sim_command_line_t::usbip;
        // "--usbip --pty" and a final "--usbip" get the default, while "--usbip 3241" falls
        // through and consumes the number. "--usbip=" also falls through and is refused as empty.
        if (optional && !equals && (i + 1 >= argc || argv[i + 1][0] == '-')) {
            cl->usbip = DEFAULT_USBIP_ADDRESS;
            continue;
        }
        // The text after '=' wins; otherwise the next argument is consumed by advancing i, even
        // when it starts with a dash. When an option is repeated, the last value stays.
        const char *value = equals ? equals + 1 : i + 1 < argc ? argv[++i] : nullptr;
        if (value == nullptr || value[0] == '\0') {
            return bad("%s needs a value", opt->name);
        }
        cl->*opt->value = value;
    }
    // Outputs the parser insists on but nobody here reads: the call only decides whether the text
    // is well formed.
    unsigned addr;
    unsigned short port;
    if (cl->usbip != nullptr && !sim_usbip_parse_address(cl->usbip, &addr, &port)) {
        return bad("--usbip '%s' is not [ADDR:]PORT with an IPv4 address", cl->usbip);
    }
    if (cl->board_index != nullptr && !sim_board_index_valid(cl->board_index)) {
        return bad("--board-index '%s' is not a number from 0 to 252", cl->board_index);
    }
    // A run without an image starts on a fresh one, so something has to supply the code: a
    // program, a folder to copy, or an image that already holds it.
    if (cl->mode == SIM_MODE_RUN && cl->program == nullptr && cl->files == nullptr && cl->image == nullptr) {
        return bad("%s needs a program, --files or --image", "run");
    }
    // Only the presence of a command word is checked here, not whether it is one of those listed.
    if (cl->mode == SIM_MODE_DRIVE && cl->n_operands == 0) {
        return bad("%s needs a command: ls, cat, get, put, rm, mkdir, df or fsck", "drive");
    }
    // Both folders belong to board mode and may be given together. The second is checked only when
    // the first passed, so at most one message appears.
    int err = cl->host_dir != nullptr ? check_folder("--host-dir", cl->host_dir) : 0;
    return err == 0 && cl->drive != nullptr ? check_folder("--drive", cl->drive) : err;
}

// Clearing *cl first makes board mode, null strings and false switches the defaults, whatever the
// caller's struct held before. The caller owns operands only after a return of 0.
int sim_parse_command_line(int argc, char **argv, sim_command_line_t *cl) {
    *cl = {};
    int first = 1;
    // The mode word counts only as the first argument: in "korvane-sim --pty run", the word run is
    // an unexpected argument of board mode. The mode has to be known before parsing, because it
    // decides which options and operands are accepted.
    if (argc > 1 && strcmp(argv[1], "run") == 0) {
        cl->mode = SIM_MODE_RUN;
        first = 2;
    } else if (argc > 1 && strcmp(argv[1], "drive") == 0) {
        cl->mode = SIM_MODE_DRIVE;
        first = 2;
    }
    if (cl->mode == SIM_MODE_DRIVE) {
        // Zeroed and sized by argc, an upper limit on the operands, so that parse_arguments can
        // append without growing it.
        cl->operands = (char **)calloc((size_t)argc, sizeof(char *));  // host memory
        if (cl->operands == nullptr) {
            return bad("%s", "out of memory");
        }
    }
    int status = parse_arguments(argc, argv, first, cl);
    // Covers --help and --version as well as errors. Clearing the pointer and count leaves nothing
    // for the caller to free; in the other modes operands is already null and free does nothing.
    if (status != 0) {
        free(cl->operands);
        cl->operands = nullptr;
        cl->n_operands = 0;
    }
    return status;
}
