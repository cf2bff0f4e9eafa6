// The CLAP 1.2.7 plug-in ABI: the C records, function tables, extension ids and constants that the
// bridge and the test host speak. Names and layouts are those of the published ABI; the
// static_asserts at the end pin the sizes and offsets on x86-64 Linux.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
   Version, ids, strings */

typedef struct clap_version
{
    // Three 32-bit fields and no padding, so the record is 12 bytes; in records that hold it, the
    // next pointer starts at offset 16 after 4 bytes of padding.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

// The ABI version these records follow; a host or plug-in puts it in the clap_version field of the
// records it hands over.
#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 7
// A brace initializer for clap_version_t; the casts give each element the field's own unsigned
// type in both C and C++.
#define CLAP_VERSION_INIT { (uint32_t) CLAP_VERSION_MAJOR, (uint32_t) CLAP_VERSION_MINOR, (uint32_t) CLAP_VERSION_REVISION }

// Ids for parameters, ports, timers and pages are 32-bit, so they fill the 4-byte slots in the
// layouts checked below.
typedef uint32_t clap_id;
// The all-ones value is reserved to mean "no id", so a real id must lie in 0 to UINT32_MAX - 1.
#define CLAP_INVALID_ID UINT32_MAX

// Lengths in bytes of the fixed char arrays inside the info records, with room for the terminating
// zero; NAME_SIZE is used for names and PATH_SIZE for the parameter module path.
#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024

// Beat and second positions are fixed point with 31 fraction bits: 1.5 beats is stored as 1.5 *
// 2^31 = 3221225472. An int64 then reaches about ±2^32 whole beats or seconds.
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
#define CLAP_BEATTIME_FACTOR (1LL << 31)
#define CLAP_SECTIME_FACTOR (1LL << 31)

// Forward declarations let the function tables below name the plug-in and host records before
// their full definitions appear.
struct clap_plugin;
struct clap_host;

/* ---------------------------------------------------------------------------------------------
   Events */

typedef struct clap_event_header
{
    // size holds the byte size of the whole event, header included, so a reader can copy or skip
    // an event without knowing its type.
    uint32_t size;
    uint32_t time;
    // The pair space_id and type selects the event kind; the type values below apply only when
    // space_id is CLAP_CORE_EVENT_SPACE_ID.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

#define CLAP_CORE_EVENT_SPACE_ID ((uint16_t) 0)

// Bits OR'd into header.flags.
enum clap_event_flags
{
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

// Core event types. NOTE_ON to NOTE_END share clap_event_note_t, both GESTURE kinds share
// clap_event_param_gesture_t, and each other kind has its own record below.
enum
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// After the 16-byte header come note_id at 16, port_index at 20, channel at 22 and key at 24.
// velocity is a double, so it aligns up from 26 to 32, which makes the record 40 bytes.
typedef struct clap_event_note
{
    clap_event_header_t header;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double velocity;
} clap_event_note_t;

enum
{
    CLAP_NOTE_EXPRESSION_VOLUME = 0,
    CLAP_NOTE_EXPRESSION_PAN = 1,
    CLAP_NOTE_EXPRESSION_TUNING = 2,
    CLAP_NOTE_EXPRESSION_VIBRATO = 3,
    CLAP_NOTE_EXPRESSION_EXPRESSION = 4,
    CLAP_NOTE_EXPRESSION_BRIGHTNESS = 5,
    CLAP_NOTE_EXPRESSION_PRESSURE = 6,
};
// Typed as int32_t and not as the enum, so the 4-byte field width is fixed whatever size the
// compiler picks for enums.
typedef int32_t clap_note_expression;

// expression_id at 16, note_id at 20, then three int16 fields end at 30; value aligns to 32, for a
// size of 40 bytes.
typedef struct clap_event_note_expression
{
    clap_event_header_t header;
    clap_note_expression expression_id;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_note_expression_t;

// param_id fills 16 to 19, and 4 bytes of padding put the pointer cookie at 24. note_id then sits
// at 32, port, channel and key at 36 to 41, and value aligns to 48, for 56 bytes.
typedef struct clap_event_param_value
{
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_param_value_t;

// Same layout as the parameter value event, with amount at offset 48 in place of value.
typedef struct clap_event_param_mod
{
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double amount;
} clap_event_param_mod_t;

// Header plus one 4-byte id; no member needs more than 4-byte alignment, so the size stays at 20
// with no tail padding.
typedef struct clap_event_param_gesture
{
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

// Each HAS_ bit says which group of clap_event_transport_t fields holds data; the IS_ bits report
// play, record, loop and pre-roll state.
enum clap_transport_flags
{
    CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

// flags at 16 is followed by 4 bytes of padding so the 8-byte positions start at 24. Ten 8-byte
// fields run up to bar_start at 88, then bar_number at 96 and the two time-signature halves at 100
// and 102, for 104 bytes.
typedef struct clap_event_transport
{
    clap_event_header_t header;
    uint32_t flags;
    // The beat and second values here use the 2^31 fixed-point factors defined above.
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

// port_index at 16 and three MIDI bytes at 18 to 20 give 21 bytes. The header's 4-byte alignment
// rounds the size up to 24.
typedef struct clap_event_midi
{
    clap_event_header_t header;
    uint16_t port_index;
    uint8_t data[3];
} clap_event_midi_t;

// port_index at 16, then 6 bytes of padding put the buffer pointer at 24; size at 32 is padded to
// 40 by the pointer's alignment.
typedef struct clap_event_midi_sysex
{
    clap_event_header_t header;
    uint16_t port_index;
    const uint8_t* buffer;
    uint32_t size;
} clap_event_midi_sysex_t;

// port_index at 16 and 2 bytes of padding put the four 32-bit words at 20; with 4-byte alignment
// the size is exactly 36.
typedef struct clap_event_midi2
{
    clap_event_header_t header;
    uint16_t port_index;
    uint32_t data[4];
} clap_event_midi2_t;

// A read-only event list. Both functions take the list itself, which gives them access to ctx; get
// is meant for indexes 0 to size() - 1.
typedef struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const struct clap_input_events* list);
    const clap_event_header_t* (*get) (const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

// An append-only sink; try_push reports with its bool whether the event was taken.
typedef struct clap_output_events
{
    void* ctx;
    bool (*try_push) (const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

/* ---------------------------------------------------------------------------------------------
   Audio buffers and the process call */

typedef struct clap_audio_buffer
{
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
} clap_audio_buffer_t;

// Return values of clap_plugin_t::process. ERROR is 0, so a zeroed status reads as an error.
enum
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};
typedef int32_t clap_process_status;

// steady_time at 0, frames_count at 8 and 4 bytes of padding, then four pointers at 16, 24, 32 and
// the two counts at 40 and 44; the event lists at 48 and 56 make 64 bytes.
typedef struct clap_process
{
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

/* ---------------------------------------------------------------------------------------------
   Host, plug-in, descriptor, entry and factory */

typedef struct clap_host
{
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension) (const struct clap_host* host, const char* extension_id);
    void (*request_restart) (const struct clap_host* host);
    void (*request_process) (const struct clap_host* host);
    void (*request_callback) (const struct clap_host* host);
} clap_host_t;

// After the version and padding, eight string pointers run from id at 16 to description at 72, and
// features at 80 makes the record 88 bytes.
typedef struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // A pointer to an array of feature strings such as the CLAP_PLUGIN_FEATURE_ values below; the
    // standard ends the array with a null pointer.
    const char* const* features;
} clap_plugin_descriptor_t;

// desc at 0 and plugin_data at 8 precede eleven function pointers, from init at 16 to
// on_main_thread at 88, so the record is 96 bytes. The host calls init first, activate before
// start_processing, and process only between start_processing and stop_processing.
typedef struct clap_plugin
{
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    bool (*init) (const struct clap_plugin* plugin);
    void (*destroy) (const struct clap_plugin* plugin);
    // The sample rate and the frame-count bounds given here are meant to bound frames_count in
    // every later process call until deactivate.
    bool (*activate) (const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const struct clap_plugin* plugin);
    bool (*start_processing) (const struct clap_plugin* plugin);
    void (*stop_processing) (const struct clap_plugin* plugin);
    void (*reset) (const struct clap_plugin* plugin);
    clap_process_status (*process) (const struct clap_plugin* plugin, const clap_process_t* process);
    const void* (*get_extension) (const struct clap_plugin* plugin, const char* id);
    void (*on_main_thread) (const struct clap_plugin* plugin);
} clap_plugin_t;

// The exported entry record: the version with padding, then init at 16, deinit at 24 and
// get_factory at 32, for 40 bytes. init comes before get_factory, and deinit is called last.
typedef struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit) (void);
    const void* (*get_factory) (const char* factory_id);
} clap_plugin_entry_t;

// The factory id passed to get_factory; the pointer it returns is read as a clap_plugin_factory_t.
#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

// Three function pointers, 24 bytes. Descriptors are looked up by index from 0 to count - 1, and
// create_plugin picks the plug-in by its descriptor id string.
typedef struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const struct clap_plugin_factory* factory, uint32_t index);
    const clap_plugin_t* (*create_plugin) (const struct clap_plugin_factory* factory, const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

// Feature strings meant for the descriptor's features array.
#define CLAP_PLUGIN_FEATURE_INSTRUMENT "instrument"
#define CLAP_PLUGIN_FEATURE_STEREO "stereo"

/* ---------------------------------------------------------------------------------------------
   Streams */

typedef struct clap_istream
{
    void* ctx;
    int64_t (*read) (const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream
{
    void* ctx;
    int64_t (*write) (const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

/* ---------------------------------------------------------------------------------------------
   Extension ids */

#define CLAP_EXT_LOG "clap.log"
// Extension ids are compared as whole strings, so a version suffix such as "/2" must match
// exactly. Each _COMPAT id names the same record under a second string, so a lookup that wants
// such an extension should try both ids.
#define CLAP_EXT_THREAD_CHECK "clap.thread-check"
#define CLAP_EXT_THREAD_POOL "clap.thread-pool"
#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
#define CLAP_EXT_AUDIO_PORTS_CONFIG "clap.audio-ports-config"
#define CLAP_EXT_AUDIO_PORTS_ACTIVATION "clap.audio-ports-activation/2"
#define CLAP_EXT_AUDIO_PORTS_ACTIVATION_COMPAT "clap.audio-ports-activation/draft-2"
#define CLAP_EXT_CONFIGURABLE_AUDIO_PORTS "clap.configurable-audio-ports/1"
#define CLAP_EXT_SURROUND "clap.surround/4"
#define CLAP_EXT_NOTE_PORTS "clap.note-ports"
#define CLAP_EXT_NOTE_NAME "clap.note-name"
#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"
#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"
#define CLAP_EXT_RESOURCE_DIRECTORY "clap.resource-directory/1"
#define CLAP_EXT_LATENCY "clap.latency"
#define CLAP_EXT_TAIL "clap.tail"
#define CLAP_EXT_GUI "clap.gui"
#define CLAP_EXT_PARAMS "clap.params"
#define CLAP_EXT_PARAM_INDICATION "clap.param-indication/4"
#define CLAP_EXT_PARAM_INDICATION_COMPAT "clap.param-indication.draft/4"
#define CLAP_EXT_TRACK_INFO "clap.track-info/1"
#define CLAP_EXT_TRACK_INFO_COMPAT "clap.track-info.draft/1"
#define CLAP_EXT_STATE "clap.state"
#define CLAP_EXT_STATE_CONTEXT "clap.state-context/2"
#define CLAP_EXT_RENDER "clap.render"
#define CLAP_EXT_VOICE_INFO "clap.voice-info"
#define CLAP_EXT_REMOTE_CONTROLS "clap.remote-controls/2"
#define CLAP_EXT_REMOTE_CONTROLS_COMPAT "clap.remote-controls.draft/2"
#define CLAP_EXT_CONTEXT_MENU "clap.context-menu/1"
#define CLAP_EXT_CONTEXT_MENU_COMPAT "clap.context-menu.draft/0"
#define CLAP_EXT_PRESET_LOAD "clap.preset-load/2"
#define CLAP_EXT_PRESET_LOAD_COMPAT "clap.preset-load.draft/2"
#define CLAP_EXT_UNDO "clap.undo/4"
#define CLAP_EXT_SCRATCH_MEMORY "clap.scratch-memory/1"
#define CLAP_EXT_MINI_CURVE_DISPLAY "clap.mini-curve-display/3"
#define CLAP_EXT_WEBVIEW "clap.webview/3"

/* ---------------------------------------------------------------------------------------------
   Log and thread check */

enum
{
    // Severity levels for clap_host_log_t::log; the last two mark the other side breaking the
    // protocol.
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
typedef int32_t clap_log_severity;

typedef struct clap_host_log
{
    void (*log) (const clap_host_t* host, clap_log_severity severity, const char* msg);
} clap_host_log_t;

typedef struct clap_host_thread_check
{
    // Lets plug-in code ask the host which thread it is on before calling functions that may only
    // run on one thread.
    bool (*is_main_thread) (const clap_host_t* host);
    bool (*is_audio_thread) (const clap_host_t* host);
} clap_host_thread_check_t;

/* ---------------------------------------------------------------------------------------------
   Thread pool */

typedef struct clap_plugin_thread_pool
{
    // After request_exec(host, n) succeeds, the host calls exec once for each task index from 0 to
    // n - 1 before request_exec returns.
    void (*exec) (const clap_plugin_t* plugin, uint32_t task_index);
} clap_plugin_thread_pool_t;

typedef struct clap_host_thread_pool
{
    bool (*request_exec) (const clap_host_t* host, uint32_t num_tasks);
} clap_host_thread_pool_t;

/* ---------------------------------------------------------------------------------------------
   Audio ports */

#define CLAP_PORT_MONO "mono"
// Values for clap_audio_port_info_t::port_type.
#define CLAP_PORT_STEREO "stereo"

enum
{
    // Port flag bits; the 64-bit flags say which of data32 or data64 the port's buffers carry.
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info
{
    // id at 0 and the 256-byte name at 4 end at 260. flags at 260 and channel_count at 264 leave 4
    // bytes of padding before the port_type pointer at 272, and in_place_pair at 280 pads to 288.
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // Id of the port on the other side that shares buffers with this one, or CLAP_INVALID_ID when
    // there is none.
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports
{
    // count then get: get fills the caller's record for each index from 0 to count - 1 of the
    // chosen direction.
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

enum
{
    // Flags passed to clap_host_audio_ports_t::rescan to say what changed; LIST means the set of
    // ports itself changed.
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1 << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1 << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1 << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1 << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1 << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1 << 5,
};

typedef struct clap_host_audio_ports
{
    bool (*is_rescan_flag_supported) (const clap_host_t* host, uint32_t flag);
    void (*rescan) (const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;

typedef struct clap_host_audio_ports_config
{
    void (*rescan) (const clap_host_t* host);
} clap_host_audio_ports_config_t;

/* ---------------------------------------------------------------------------------------------
   Note ports and note names */

enum clap_note_dialect
{
    // Bit values; supported_dialects ORs several of them, while preferred_dialect holds exactly
    // one.
    CLAP_NOTE_DIALECT_CLAP = 1 << 0,
    CLAP_NOTE_DIALECT_MIDI = 1 << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
};

typedef struct clap_note_port_info
{
    // Three 4-byte fields at 0, 4 and 8 put name at 12; with no member needing more than 4-byte
    // alignment the size is 12 + 256 = 268.
    clap_id id;
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;

typedef struct clap_plugin_note_ports
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
} clap_plugin_note_ports_t;

enum
{
    CLAP_NOTE_PORTS_RESCAN_ALL = 1 << 0,
    CLAP_NOTE_PORTS_RESCAN_NAMES = 1 << 1,
};

typedef struct clap_host_note_ports
{
    uint32_t (*supported_dialects) (const clap_host_t* host);
    void (*rescan) (const clap_host_t* host, uint32_t flags);
} clap_host_note_ports_t;

typedef struct clap_note_name
{
    // name fills 0 to 255, and the three int16 fields sit at 256, 258 and 260; 2-byte alignment
    // keeps the size at 262.
    char name[CLAP_NAME_SIZE];
    int16_t port;
    int16_t key;
    int16_t channel;
} clap_note_name_t;

typedef struct clap_plugin_note_name
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, clap_note_name_t* note_name);
} clap_plugin_note_name_t;

typedef struct clap_host_note_name
{
    void (*changed) (const clap_host_t* host);
} clap_host_note_name_t;

/* ---------------------------------------------------------------------------------------------
   Timer and file-descriptor support */

typedef struct clap_plugin_timer_support
{
    // The timer_id passed here is the one that register_timer wrote through its pointer argument.
    void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support
{
    // period_ms is the requested interval in milliseconds; on success the new id is written to
    // *timer_id.
    bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

enum
{
    // Bits for the readiness kinds a file descriptor is registered for and reported with.
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support
{
    void (*on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support
{
    bool (*register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd) (const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

/* ---------------------------------------------------------------------------------------------
   Latency and tail */

typedef struct clap_plugin_latency
{
    // Returns the plug-in's latency in samples; after clap_host_latency_t::changed the host reads
    // it again.
    uint32_t (*get) (const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency
{
    void (*changed) (const clap_host_t* host);
} clap_host_latency_t;

typedef struct clap_plugin_tail
{
    uint32_t (*get) (const clap_plugin_t* plugin);
} clap_plugin_tail_t;

typedef struct clap_host_tail
{
    void (*changed) (const clap_host_t* host);
} clap_host_tail_t;

/* ---------------------------------------------------------------------------------------------
   GUI */

#define CLAP_WINDOW_API_WIN32 "win32"
// Values for clap_window_t::api; the string picks which member of the union holds the handle.
#define CLAP_WINDOW_API_COCOA "cocoa"
#define CLAP_WINDOW_API_X11 "x11"
#define CLAP_WINDOW_API_WAYLAND "wayland"

typedef void* clap_hwnd;
typedef void* clap_nsview;
// unsigned long is 8 bytes on LP64, the same width as the pointer handles, so every union member
// has the same size.
typedef unsigned long clap_xwnd;

// The api pointer at 0 is followed by an 8-byte union at 8, so the record is 16 bytes.
typedef struct clap_window
{
    const char* api;
    union
    {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
} clap_window_t;

typedef struct clap_gui_resize_hints
{
    // Three bools at 0 to 2 and one byte of padding put the aspect-ratio width at 4 and the height
    // at 8, for 12 bytes.
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

// Fifteen function pointers. create takes the api and floating choice that is_api_supported or
// get_preferred_api gave; set_parent belongs to embedded windows, set_transient to floating ones,
// and destroy ends the window's life.
typedef struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin_t* plugin);
    bool (*set_scale) (const clap_plugin_t* plugin, double scale);
    bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin_t* plugin);
    bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // adjust_size may change the width and height through its pointers to a size the plug-in
    // accepts.
    bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
    bool (*show) (const clap_plugin_t* plugin);
    bool (*hide) (const clap_plugin_t* plugin);
} clap_plugin_gui_t;

// Calls the plug-in's window makes back to the host; was_destroyed in closed says whether the
// window was destroyed or only hidden.
typedef struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host_t* host);
    bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host_t* host);
    bool (*request_hide) (const clap_host_t* host);
    void (*closed) (const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

/* ---------------------------------------------------------------------------------------------
   Parameters */

enum
{
    // Parameter flag bits OR'd into clap_param_info_t::flags.
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};
typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info
{
    // id at 0 and flags at 4 put the cookie pointer at 8. name fills 16 to 271 and module 272 to
    // 1295, so the three doubles land at 1296, 1304 and 1312, for 1320 bytes.
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    // get_info takes an index from 0 to count - 1, while get_value, value_to_text and
    // text_to_value take the parameter id.
    bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // The text goes into out_buffer, with out_buffer_capacity as its size in bytes.
    bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // Takes parameter events through the same list records as process, for use when process is not
    // being called.
    void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
} clap_plugin_params_t;

enum
{
    // Flags for clap_host_params_t::rescan saying which parts of the parameter list the host must
    // read again.
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};
typedef uint32_t clap_param_rescan_flags;

enum
{
    // Flags for clap_host_params_t::clear saying what the host drops for the given parameter id.
    CLAP_PARAM_CLEAR_ALL = 1 << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params
{
    void (*rescan) (const clap_host_t* host, clap_param_rescan_flags flags);
    void (*clear) (const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    void (*request_flush) (const clap_host_t* host);
} clap_host_params_t;

/* ---------------------------------------------------------------------------------------------
   State */

typedef struct clap_plugin_state
{
    // save writes the plug-in state to the ostream and load reads it back from the istream; both
    // return false on failure.
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state
{
    // The plug-in calls this so the host knows the saved state no longer matches.
    void (*mark_dirty) (const clap_host_t* host);
} clap_host_state_t;

enum clap_plugin_state_context_type
{
    // Values for the context_type argument of the state-context save and load; they start at 1.
    CLAP_STATE_CONTEXT_FOR_DUPLICATE = 1,
    CLAP_STATE_CONTEXT_FOR_PRESET = 2,
    CLAP_STATE_CONTEXT_FOR_PROJECT = 3,
};

typedef struct clap_plugin_state_context
{
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream, uint32_t context_type);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream, uint32_t context_type);
} clap_plugin_state_context_t;

/* ---------------------------------------------------------------------------------------------
   Render mode */

enum
{
    // Mode values passed to clap_plugin_render_t::set.
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;

typedef struct clap_plugin_render
{
    bool (*has_hard_realtime_requirement) (const clap_plugin_t* plugin);
    bool (*set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

/* ---------------------------------------------------------------------------------------------
   Track info */

enum
{
    // Bits in clap_track_info_t::flags saying which of its fields hold data and which kind of
    // track it is.
    CLAP_TRACK_INFO_HAS_TRACK_NAME = 1 << 0,
    CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1 << 1,
    CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1 << 2,
    CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = 1 << 3,
    CLAP_TRACK_INFO_IS_FOR_BUS = 1 << 4,
    CLAP_TRACK_INFO_IS_FOR_MASTER = 1 << 5,
};

typedef struct clap_color
{
    // Four one-byte channels, alpha first, 4 bytes in all.
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} clap_color_t;

typedef struct clap_track_info
{
    // The 8-byte flags at 0 and the name at 8 end at 263. color fills 264 to 267 and the channel
    // count 268 to 271, so the pointer at 272 ends the record at 280.
    uint64_t flags;
    char name[CLAP_NAME_SIZE];
    clap_color_t color;
    int32_t audio_channel_count;
    const char* audio_port_type;
} clap_track_info_t;

typedef struct clap_plugin_track_info
{
    void (*changed) (const clap_plugin_t* plugin);
} clap_plugin_track_info_t;

typedef struct clap_host_track_info
{
    // Fills the caller's record and returns whether track info was available.
    bool (*get) (const clap_host_t* host, clap_track_info_t* info);
} clap_host_track_info_t;

/* ---------------------------------------------------------------------------------------------
   Voice info and remote controls */

enum
{
    // Flag bit stored in clap_voice_info_t::flags.
    CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES = 1 << 0,
};

typedef struct clap_voice_info
{
    // Two 4-byte counts and an 8-byte flags word give 16 bytes with no padding.
    uint32_t voice_count;
    uint32_t voice_capacity;
    uint64_t flags;
} clap_voice_info_t;

typedef struct clap_plugin_voice_info
{
    bool (*get) (const clap_plugin_t* plugin, clap_voice_info_t* info);
} clap_plugin_voice_info_t;

typedef struct clap_host_voice_info
{
    void (*changed) (const clap_host_t* host);
} clap_host_voice_info_t;

typedef struct clap_host_remote_controls
{
    // changed tells the host to read the remote-control pages again; suggest_page asks it to show
    // the page with that id.
    void (*changed) (const clap_host_t* host);
    void (*suggest_page) (const clap_host_t* host, clap_id page_id);
} clap_host_remote_controls_t;

/* Host extensions that are looked up but never called: their records stay opaque. */
typedef struct clap_host_resource_directory clap_host_resource_directory_t;
// Declared but never defined, these are incomplete types: code can hold pointers to them but
// cannot read their members or take their size.
typedef struct clap_host_context_menu clap_host_context_menu_t;
typedef struct clap_host_preset_load clap_host_preset_load_t;
typedef struct clap_host_undo clap_host_undo_t;
typedef struct clap_host_scratch_memory clap_host_scratch_memory_t;
typedef struct clap_host_mini_curve_display clap_host_mini_curve_display_t;
typedef struct clap_host_webview clap_host_webview_t;

#ifdef __cplusplus
}
#endif

/* ---------------------------------------------------------------------------------------------
   Layout checks (x86-64 Linux, LP64) */

#if defined(__cplusplus) && defined(__x86_64__)
#define VELMORA_CLAP_ABI_CHECK(cond) static_assert (cond, #cond)

// The checks below run only when this header is compiled as C++ on x86-64; a layout that differs
// from the one noted fails the build instead of passing wrong offsets across the ABI.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_version_t) == 12);
// 12 bytes of version plus 4 of padding puts the first function pointer at 16, and three pointers
// end at 40.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_plugin_entry_t) == 40);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_entry_t, init) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_entry_t, get_factory) == 32);
VELMORA_CLAP_ABI_CHECK (sizeof (clap_plugin_factory_t) == 24);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_factory_t, create_plugin) == 16);

// The 12-byte version and its padding put id at 16, and nine 8-byte pointers follow: 16 + 9 * 8 =
// 88.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_plugin_descriptor_t) == 88);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_descriptor_t, id) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_descriptor_t, version) == 64);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_descriptor_t, features) == 80);

// Two data pointers and ten more function pointers follow desc: 12 * 8 = 96.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_plugin_t) == 96);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_t, plugin_data) == 8);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_t, init) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_t, activate) == 32);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_t, process) == 72);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_t, get_extension) == 80);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_plugin_t, on_main_thread) == 88);

// 16 bytes of version and padding, four strings and four functions: 16 + 8 * 8 = 80, then one more
// pointer ends the record at 88.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_host_t) == 88);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_host_t, host_data) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_host_t, get_extension) == 56);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_host_t, request_callback) == 80);

// These offsets check the padding after frames_count, which moves the transport pointer from 12 up
// to 16.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_process_t) == 64);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_process_t, frames_count) == 8);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_process_t, transport) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_process_t, audio_outputs) == 32);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_process_t, audio_inputs_count) == 40);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_process_t, audio_outputs_count) == 44);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_process_t, in_events) == 48);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_process_t, out_events) == 56);
// Two pointers, two 32-bit counts and one 64-bit mask: 8 + 8 + 4 + 4 + 8 = 32.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_audio_buffer_t) == 32);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_audio_buffer_t, channel_count) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_audio_buffer_t, constant_mask) == 24);

// Every event struct begins with this 16-byte header, so a header pointer can be cast to the full
// record that type and size describe.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_event_header_t) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_header_t, time) == 4);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_header_t, space_id) == 8);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_header_t, type) == 10);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_header_t, flags) == 12);
// velocity at 32, not 26, shows the 6 bytes of padding before the double.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_event_note_t) == 40);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_note_t, note_id) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_note_t, port_index) == 20);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_note_t, channel) == 22);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_note_t, key) == 24);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_note_t, velocity) == 32);
VELMORA_CLAP_ABI_CHECK (sizeof (clap_event_note_expression_t) == 40);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_note_expression_t, value) == 32);
// The cookie at 24, not 20, checks the 4 bytes of padding that align the pointer.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_event_param_value_t) == 56);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_param_value_t, param_id) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_param_value_t, cookie) == 24);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_param_value_t, note_id) == 32);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_param_value_t, key) == 40);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_param_value_t, value) == 48);
VELMORA_CLAP_ABI_CHECK (sizeof (clap_event_param_mod_t) == 56);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_param_mod_t, amount) == 48);
// 20, not 24: the gesture record has no 8-byte member, so it gets no tail padding.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_event_param_gesture_t) == 20);
// The flags at 16 and the positions from 24 check the padding after flags; the time signature at
// 100 and 102 ends the record at 104.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_event_transport_t) == 104);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_transport_t, flags) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_transport_t, song_pos_beats) == 24);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_transport_t, song_pos_seconds) == 32);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_transport_t, tempo) == 40);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_transport_t, loop_start_beats) == 56);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_transport_t, bar_start) == 88);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_transport_t, bar_number) == 96);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_transport_t, tsig_num) == 100);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_transport_t, tsig_denom) == 102);
// data at 18 sits right after the 2-byte port index, and the size rounds 21 up to 24.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_event_midi_t) == 24);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_midi_t, data) == 18);
VELMORA_CLAP_ABI_CHECK (sizeof (clap_event_midi_sysex_t) == 40);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_midi_sysex_t, buffer) == 24);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_event_midi_sysex_t, size) == 32);
// 36 bytes: data starts at 20 and the largest alignment is 4.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_event_midi2_t) == 36);
// ctx plus the function pointers: three pointers for the input list, two for the output list and
// the streams.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_input_events_t) == 24);
VELMORA_CLAP_ABI_CHECK (sizeof (clap_output_events_t) == 16);
VELMORA_CLAP_ABI_CHECK (sizeof (clap_istream_t) == 16);
VELMORA_CLAP_ABI_CHECK (sizeof (clap_ostream_t) == 16);

// The 4 bytes of padding after channel_count show up as port_type at 272 instead of 268.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_audio_port_info_t) == 288);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_audio_port_info_t, name) == 4);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_audio_port_info_t, flags) == 260);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_audio_port_info_t, channel_count) == 264);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_audio_port_info_t, port_type) == 272);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_audio_port_info_t, in_place_pair) == 280);
// 4-byte alignment leaves no tail padding: 12 + 256 = 268.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_note_port_info_t) == 268);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_note_port_info_t, preferred_dialect) == 8);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_note_port_info_t, name) == 12);
// 2-byte alignment keeps the size at 262, an odd multiple of 2.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_note_name_t) == 262);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_note_name_t, port) == 256);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_note_name_t, key) == 258);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_note_name_t, channel) == 260);
// The name and module arrays take 256 + 1024 = 1280 bytes, which puts min_value at 16 + 1280 =
// 1296.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_param_info_t) == 1320);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_param_info_t, cookie) == 8);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_param_info_t, name) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_param_info_t, module) == 272);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_param_info_t, min_value) == 1296);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_param_info_t, max_value) == 1304);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_param_info_t, default_value) == 1312);
// The 8-byte flags at 0 make the record 8-byte aligned, so the pointer at 272 ends it at 280.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_track_info_t) == 280);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_track_info_t, name) == 8);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_track_info_t, color) == 264);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_track_info_t, audio_channel_count) == 268);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_track_info_t, audio_port_type) == 272);
VELMORA_CLAP_ABI_CHECK (sizeof (clap_color_t) == 4);
// The union shares one 8-byte slot at 8 for every handle kind.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_window_t) == 16);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_window_t, x11) == 8);
// The aspect-ratio width at 4 checks that the three bools take one byte each plus one byte of
// padding.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_gui_resize_hints_t) == 12);
VELMORA_CLAP_ABI_CHECK (offsetof (clap_gui_resize_hints_t, aspect_ratio_width) == 4);
VELMORA_CLAP_ABI_CHECK (sizeof (clap_voice_info_t) == 16);

// Function tables are checked by counting pointers, 6 * 8 = 48 bytes here; adding, removing or
// reordering entries without matching the ABI breaks these counts or the calls through them.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_plugin_params_t) == 6 * sizeof (void*));
VELMORA_CLAP_ABI_CHECK (sizeof (clap_plugin_gui_t) == 15 * sizeof (void*));
// The host GUI table holds five callbacks, 40 bytes, and the host params table three, 24 bytes.
VELMORA_CLAP_ABI_CHECK (sizeof (clap_host_gui_t) == 5 * sizeof (void*));
VELMORA_CLAP_ABI_CHECK (sizeof (clap_host_params_t) == 3 * sizeof (void*));

#undef VELMORA_CLAP_ABI_CHECK
#endif
