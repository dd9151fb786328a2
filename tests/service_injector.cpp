// service-injector: runs a Windows program, counts the kernel32 services it
// calls, and answers one call itself instead of the system: a failure with
// a chosen error code, or, for ReadFile and WriteFile, a success that moved
// fewer bytes than asked. The failure sweep's hands on Windows, as
// syscall-injector's are on Linux. It changes the program only in memory,
// in the process it starts: the executable a user runs, nothing else.
//
//   service-injector [--trace FILE] [--timeout MS]
//                    [--at SERVICE:N[+] (--error CODE [--value V] | --short |
//                                        --after CODE)]...
//                    -- PROGRAM [ARG...]
//
// How: the program starts suspended, with its entry point parked in a
// two-byte loop. Once its thread stands there, the loader has filled the
// import table; each kernel32 entry of it is pointed at a small stub, written
// into the process, that counts the calls and passes them on. The stub of
// SERVICE, at its Nth call (with N+, at that one and every later one), does
// instead what the action says; several --at may each name a call:
//   --error CODE  returns V (0 by default) with CODE as the thread's last
//                 error, and a count written through the call's out
//                 argument (ReadFile, WriteFile, ReadProcessMemory) set to 0;
//   --short       halves the byte count of a ReadFile or WriteFile that asks
//                 for two bytes or more, then calls the service: a real
//                 transfer of fewer bytes, made by the system;
//   --after CODE  calls the ReadFile or WriteFile, and when it moved bytes,
//                 answers FALSE with CODE as the last error, the count kept:
//                 a failure after a transfer, as a message-mode pipe gives
//                 ERROR_MORE_DATA with its buffer filled.
// Then the entry point gets its bytes back and the program runs. ExitProcess
// is answered last: its stub holds the program until the injector has read
// the counts. No debugger is attached, so an exception reaches the program's
// own filter as in any run.
//
// The program keeps the injector's standard handles, and the injector ends
// with its exit status. FILE gets a line "call SERVICE COUNT" for each
// service the run called, in the import table's order, "injected MASK"
// (bit k set when the call of the kth --at was reached), "cpu_us N" (the
// program's processor
// time), and last "exit STATUS" when the program ended through ExitProcess,
// "ended STATUS" when it ended otherwise (killed by the system after an
// unhandled exception, say), or "timeout" when it had not ended within MS
// milliseconds (10,000 by default) and was ended by the injector (status 124).
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "windows_launch.h"

namespace {

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "service-injector: %s\n"
                 "usage: service-injector [--trace FILE] [--timeout MS] [--at SERVICE:N "
                 "(--error CODE [--value V] | --short)] -- PROGRAM [ARG...]\n",
                 why);
    std::exit(2);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "service-injector: %s (error %lu)\n", what, GetLastError());
    std::exit(125);
}

enum class Action { none, error, shorten, after };

struct Injection {
    std::string service;
    std::uint32_t occurrence = 0;  // from 1; 0 never matches
    bool onwards = false;          // that call and every later one
    Action action = Action::none;
    std::uint32_t code = 0;        // the last error set
    std::uint64_t value = 0;       // the result returned
    std::uint32_t bit = 0;         // its bit in `injected`
    const struct Signature* signature = nullptr;
};

// What the stub needs to know of a service to answer it itself: how many
// argument words it takes (an i386 stub pops them), which argument, if any,
// points at the count it reports, and how wide that count is.
struct Signature {
    const char* name;
    int arguments;
    int count_argument;  // from 1; 0 for none
    bool count_is_pointer_sized;
    bool transfers;  // takes a byte count as its third argument
};

constexpr Signature signatures[] = {
    {"WriteFile", 5, 4, false, true},
    {"ReadFile", 5, 4, false, true},
    {"GetStdHandle", 1, 0, false, false},
    {"GetFileType", 1, 0, false, false},
    {"VirtualAlloc", 4, 0, false, false},
    {"VirtualQuery", 3, 0, false, false},
    {"SetThreadStackGuarantee", 1, 0, false, false},
    {"AddVectoredExceptionHandler", 2, 0, false, false},
    {"ReadProcessMemory", 5, 5, true, false},
    {"CloseHandle", 1, 0, false, false},
    {"SetUnhandledExceptionFilter", 1, 0, false, false},
    {"SetErrorMode", 1, 0, false, false},
};

const Signature* signature_of(const std::string& name) {
    for (const Signature& s : signatures) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

// --- the block written into the program ----------------------------------------
//
// Data first, then one stub per import. Every stub addresses the data by
// its absolute address on i386 and relative to its own instruction on
// x86-64, so the block works wherever the system puts it.

constexpr std::size_t max_imports = 96;
struct SharedData {
    std::uint32_t counts[max_imports];
    std::uint32_t exiting;  // set by the ExitProcess stub
    std::uint32_t exit_code;
    std::uint32_t release;  // set by the injector once it has read the counts
    std::uint32_t injected;
    std::uint64_t originals[max_imports];  // the import table's own entries
};
constexpr std::size_t code_offset = (sizeof(SharedData) + 63) & ~std::size_t{63};
constexpr std::size_t block_size = 0x4000;

#if defined(__x86_64__)
constexpr bool wide = true;
#else
constexpr bool wide = false;
#endif

// Machine code, emitted by hand. Each instruction's bytes are given with
// their mnemonic; an operand that names the shared data is emitted by
// `data_operand`, which knows both forms.
class Emitter {
public:
    Emitter(std::vector<std::uint8_t>& code, std::uintptr_t block) : code_(code), block_(block) {}

    std::size_t size() const { return code_.size(); }
    void bytes(std::initializer_list<std::uint8_t> list) { code_.insert(code_.end(), list); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) code_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) code_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The disp32 of a memory operand at `offset` in the shared data; on
    // x86-64 it is relative to the end of the instruction, which has
    // `trailing` bytes after it.
    void data_operand(std::size_t offset, int trailing) {
        const std::uintptr_t target = block_ + offset;
        if (wide) {
            const std::uintptr_t next = block_ + code_offset + size() + 4 + trailing;
            u32(static_cast<std::uint32_t>(target - next));
        } else {
            u32(static_cast<std::uint32_t>(target));
        }
    }
    // A short forward jump whose distance is patched by `land`.
    std::size_t jump_short(std::uint8_t opcode) {
        bytes({opcode, 0});
        return size() - 1;
    }
    void land(std::size_t at) { code_[at] = static_cast<std::uint8_t>(size() - at - 1); }

private:
    std::vector<std::uint8_t>& code_;
    std::uintptr_t block_;
};

constexpr std::size_t count_at(std::size_t i) {
    return offsetof(SharedData, counts) + 4 * i;
}
constexpr std::size_t original_at(std::size_t i) {
    return offsetof(SharedData, originals) + 8 * i;
}

// The last error lives in the thread's own block, where SetLastError puts
// it: at gs:0x68 on x86-64, fs:0x34 on i386.
void set_last_error(Emitter& e, std::uint32_t code) {
    if (wide) e.bytes({0x65, 0xC7, 0x04, 0x25, 0x68, 0x00, 0x00, 0x00});  // mov dword gs:[0x68],
    else e.bytes({0x64, 0xC7, 0x05, 0x34, 0x00, 0x00, 0x00});             // mov dword fs:[0x34],
    e.u32(code);
}

// Stores 0 through the pointer in argument `n` (from 1), if it is not null.
void clear_count(Emitter& e, int n, bool pointer_sized) {
    if (wide) {
        static const std::uint8_t from_register[4][3] = {
            {0x48, 0x89, 0xC8}, {0x48, 0x89, 0xD0}, {0x4C, 0x89, 0xC0}, {0x4C, 0x89, 0xC8}};
        if (n <= 4) {
            const auto* r = from_register[n - 1];
            e.bytes({r[0], r[1], r[2]});  // mov rax, rcx/rdx/r8/r9
        } else {
            e.bytes({0x48, 0x8B, 0x44, 0x24, static_cast<std::uint8_t>(8 * n)});  // mov rax, [rsp+8n]
        }
        e.bytes({0x48, 0x85, 0xC0});  // test rax, rax
    } else {
        e.bytes({0x8B, 0x44, 0x24, static_cast<std::uint8_t>(4 * n)});  // mov eax, [esp+4n]
        e.bytes({0x85, 0xC0});                                           // test eax, eax
    }
    const std::size_t skip = e.jump_short(0x74);  // jz
    if (pointer_sized && wide) e.bytes({0x48});
    e.bytes({0xC7, 0x00});  // mov [rax], 0
    e.u32(0);
    e.land(skip);
}

// Calls the service itself and, when it succeeded and moved bytes, answers
// FALSE with `code`, the count it reported kept (ReadFile and WriteFile:
// five arguments, the count through the fourth).
void emit_call_then_fail(Emitter& e, std::size_t i, std::uint32_t code) {
    std::vector<std::size_t> to_done;
    if (wide) {
        e.bytes({0x48, 0x83, 0xEC, 0x38});        // sub rsp, 0x38: home area, 5th argument
        e.bytes({0x4C, 0x89, 0x4C, 0x24, 0x30});  // mov [rsp+0x30], r9: the count's pointer
        e.bytes({0x48, 0x8B, 0x44, 0x24, 0x60});  // mov rax, [rsp+0x60]: the 5th argument
        e.bytes({0x48, 0x89, 0x44, 0x24, 0x20});  // mov [rsp+0x20], rax
        e.bytes({0xFF, 0x15});                    // call [originals+8i]
        e.data_operand(original_at(i), 0);
        e.bytes({0x85, 0xC0});  // test eax, eax
        to_done.push_back(e.jump_short(0x74));  // jz done
        e.bytes({0x48, 0x8B, 0x4C, 0x24, 0x30});  // mov rcx, [rsp+0x30]
        e.bytes({0x48, 0x85, 0xC9});              // test rcx, rcx
    } else {
        for (int k = 0; k < 5; ++k) e.bytes({0xFF, 0x74, 0x24, 0x14});  // push dword [esp+20]
        e.bytes({0xFF, 0x15});  // call [originals+8i]
        e.data_operand(original_at(i), 0);
        e.bytes({0x85, 0xC0});  // test eax, eax
        to_done.push_back(e.jump_short(0x74));  // jz done
        e.bytes({0x8B, 0x4C, 0x24, 0x10});      // mov ecx, [esp+16]: the count's pointer
        e.bytes({0x85, 0xC9});                  // test ecx, ecx
    }
    to_done.push_back(e.jump_short(0x74));  // jz done
    e.bytes({0x83, 0x39, 0x00});            // cmp dword [rcx], 0
    to_done.push_back(e.jump_short(0x74));  // je done
    set_last_error(e, code);
    e.bytes({0x31, 0xC0});  // xor eax, eax
    for (std::size_t at : to_done) e.land(at);
    if (wide) {
        e.bytes({0x48, 0x83, 0xC4, 0x38});  // add rsp, 0x38
        e.bytes({0xC3});                    // ret
    } else {
        e.bytes({0xC2, 0x14, 0x00});  // ret 20
    }
}

// The stub of import `i`: count the call; at each chosen occurrence, act;
// then, unless the action answered it, jump to the service.
void emit_stub(Emitter& e, std::size_t i, const std::vector<const Injection*>& chosen) {
    e.bytes({0xFF, 0x05});  // inc dword [counts+4i]
    e.data_operand(count_at(i), 0);
    for (const Injection* injection : chosen) {
        const Signature* s = injection->signature;
        e.bytes({0x81, 0x3D});  // cmp dword [counts+4i], occurrence
        e.data_operand(count_at(i), 4);
        e.u32(injection->occurrence);
        const std::size_t pass = e.jump_short(injection->onwards ? 0x72 : 0x75);  // jb / jne
        e.bytes({0x81, 0x0D});  // or dword [injected], its bit
        e.data_operand(offsetof(SharedData, injected), 4);
        e.u32(std::uint32_t{1} << injection->bit);
        if (injection->action == Action::error) {
            set_last_error(e, injection->code);
            if (s->count_argument != 0) clear_count(e, s->count_argument, s->count_is_pointer_sized);
            if (wide) {
                e.bytes({0x48, 0xB8});  // mov rax, value
                e.u64(injection->value);
                e.bytes({0xC3});  // ret
            } else {
                e.bytes({0xB8});  // mov eax, value
                e.u32(static_cast<std::uint32_t>(injection->value));
                e.bytes({0xC2, static_cast<std::uint8_t>(4 * s->arguments), 0x00});  // ret 4n
            }
        } else if (injection->action == Action::after) {
            emit_call_then_fail(e, i, injection->code);
        } else {
            // The byte count is the third argument: r8d, or [esp+12].
            if (wide) e.bytes({0x41, 0x83, 0xF8, 0x01});  // cmp r8d, 1
            else e.bytes({0x83, 0x7C, 0x24, 0x0C, 0x01});  // cmp dword [esp+12], 1
            const std::size_t keep = e.jump_short(0x76);  // jbe
            if (wide) e.bytes({0x41, 0xD1, 0xE8});        // shr r8d, 1
            else e.bytes({0xD1, 0x6C, 0x24, 0x0C});       // shr dword [esp+12], 1
            e.land(keep);
        }
        e.land(pass);
    }
    e.bytes({0xFF, 0x25});  // jmp [originals+8i]
    e.data_operand(original_at(i), 0);
}

// ExitProcess's stub: record the status, then wait until the injector has
// read the counts.
void emit_exit_stub(Emitter& e, std::size_t i) {
    e.bytes({0xFF, 0x05});  // inc dword [counts+4i]
    e.data_operand(count_at(i), 0);
    if (wide) {
        e.bytes({0x89, 0x0D});  // mov [exit_code], ecx
    } else {
        e.bytes({0x8B, 0x44, 0x24, 0x04});  // mov eax, [esp+4]
        e.bytes({0x89, 0x05});              // mov [exit_code], eax
    }
    e.data_operand(offsetof(SharedData, exit_code), 0);
    e.bytes({0xC7, 0x05});  // mov dword [exiting], 1
    e.data_operand(offsetof(SharedData, exiting), 4);
    e.u32(1);
    const std::size_t spin = e.size();
    e.bytes({0xF3, 0x90});  // pause
    e.bytes({0x83, 0x3D});  // cmp dword [release], 0
    e.data_operand(offsetof(SharedData, release), 1);
    e.bytes({0x00});
    e.bytes({0x74, static_cast<std::uint8_t>(spin - (e.size() + 2))});  // je spin
    e.bytes({0xFF, 0x25});  // jmp [originals+8i]
    e.data_operand(original_at(i), 0);
}

// --- the process ------------------------------------------------------------------

bool try_read_memory(HANDLE process, std::uintptr_t address, void* to, std::size_t count) {
    SIZE_T got = 0;
    return ReadProcessMemory(process, reinterpret_cast<const void*>(address), to, count, &got) &&
           got == count;
}

void read_memory(HANDLE process, std::uintptr_t address, void* to, std::size_t count) {
    if (!try_read_memory(process, address, to, count)) fail("cannot read the program's memory");
}

void write_memory(HANDLE process, std::uintptr_t address, const void* from, std::size_t count) {
    DWORD old = 0;
    void* at = reinterpret_cast<void*>(address);
    if (!VirtualProtectEx(process, at, count, PAGE_EXECUTE_READWRITE, &old)) {
        fail("cannot open the program's memory for writing");
    }
    SIZE_T put = 0;
    if (!WriteProcessMemory(process, at, from, count, &put) || put != count) {
        fail("cannot write the program's memory");
    }
    VirtualProtectEx(process, at, count, old, &old);
    FlushInstructionCache(process, at, count);
}

std::string read_string(HANDLE process, std::uintptr_t address) {
    std::string s;
    char c = 0;
    while (s.size() < 256) {
        read_memory(process, address + s.size(), &c, 1);
        if (c == '\0') break;
        s += c;
    }
    return s;
}

struct Import {
    std::string name;
    std::uintptr_t slot;  // its entry in the import table
};

// kernel32's entries of the import table of the image at `base`, filled.
std::vector<Import> kernel32_imports(HANDLE process, std::uintptr_t base) {
    IMAGE_DOS_HEADER dos;
    read_memory(process, base, &dos, sizeof dos);
    IMAGE_NT_HEADERS nt;
    read_memory(process, base + dos.e_lfanew, &nt, sizeof nt);
    const IMAGE_DATA_DIRECTORY directory =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<Import> imports;
    for (std::uintptr_t d = base + directory.VirtualAddress;; d += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        read_memory(process, d, &descriptor, sizeof descriptor);
        if (descriptor.Name == 0) break;
        if (_stricmp(read_string(process, base + descriptor.Name).c_str(), "kernel32.dll") != 0) {
            continue;
        }
        for (std::size_t k = 0;; ++k) {
            IMAGE_THUNK_DATA names;
            read_memory(process, base + descriptor.OriginalFirstThunk + k * sizeof names, &names,
                        sizeof names);
            if (names.u1.AddressOfData == 0) break;
            if (IMAGE_SNAP_BY_ORDINAL(names.u1.Ordinal)) continue;
            const std::uintptr_t hint_name = base + names.u1.AddressOfData;
            imports.push_back({read_string(process, hint_name + 2),
                               base + descriptor.FirstThunk + k * sizeof names});
        }
    }
    return imports;
}

// Whether the tick count has reached `deadline`; it wraps every 49 days.
bool reached(DWORD deadline) { return static_cast<LONG>(GetTickCount() - deadline) >= 0; }

std::uintptr_t instruction_pointer(const CONTEXT& context) {
#if defined(__x86_64__)
    return context.Rip;
#else
    return context.Eip;
#endif
}

// Lets the thread run until it stands at `entry`, where a loop parks it,
// and leaves it suspended there.
void run_to_entry(HANDLE thread, std::uintptr_t entry, DWORD deadline) {
    for (;;) {
        if (ResumeThread(thread) == static_cast<DWORD>(-1)) fail("cannot resume the program");
        Sleep(1);
        if (SuspendThread(thread) == static_cast<DWORD>(-1)) fail("cannot suspend the program");
        alignas(16) CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL;
        if (GetThreadContext(thread, &context) && instruction_pointer(context) == entry) return;
        if (reached(deadline)) fail("the program never reached its entry");
    }
}

std::uint64_t number(const char* text, bool allow_negative) {
    char* end = nullptr;
    const bool negative = allow_negative && *text == '-';
    const std::uint64_t v = std::strtoull(negative ? text + 1 : text, &end, 0);
    if (end == text || *end != '\0') usage("a number was expected");
    return negative ? ~v + 1 : v;
}

HANDLE inheritable(DWORD which) {
    HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return own;
    HANDLE copy = nullptr;
    if (!windows_test::inheritable_copy(own, &copy)) fail("cannot pass a handle on");
    return copy;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Injection> injections;
    const char* trace_path = nullptr;
    DWORD timeout_ms = 10000;
    int first = argc;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--") {
            first = i + 1;
            break;
        } else if (a == "--trace" && has_value) {
            trace_path = argv[++i];
        } else if (a == "--timeout" && has_value) {
            timeout_ms = static_cast<DWORD>(number(argv[++i], false));
        } else if (a == "--at" && has_value) {
            std::string at = argv[++i];
            const std::size_t colon = at.find(':');
            if (colon == std::string::npos) usage("--at takes SERVICE:N");
            Injection injection;
            if (at.back() == '+') {
                injection.onwards = true;
                at.pop_back();
            }
            injection.service = at.substr(0, colon);
            injection.occurrence = static_cast<std::uint32_t>(number(at.c_str() + colon + 1, false));
            injection.bit = static_cast<std::uint32_t>(injections.size());
            if (injection.bit >= 32) usage("at most 32 --at");
            injections.push_back(injection);
        } else if (injections.empty() && (a == "--error" || a == "--value" || a == "--short" ||
                                          a == "--after")) {
            usage("an action follows its --at");
        } else if (a == "--error" && has_value) {
            injections.back().action = Action::error;
            injections.back().code = static_cast<std::uint32_t>(number(argv[++i], false));
        } else if (a == "--value" && has_value) {
            injections.back().value = number(argv[++i], true);
        } else if (a == "--short") {
            injections.back().action = Action::shorten;
        } else if (a == "--after" && has_value) {
            injections.back().action = Action::after;
            injections.back().code = static_cast<std::uint32_t>(number(argv[++i], false));
        } else {
            usage("unknown argument");
        }
    }
    if (first >= argc) usage("no PROGRAM given");
    for (Injection& injection : injections) {
        if (injection.action == Action::none) usage("--at needs an action");
        injection.signature = signature_of(injection.service);
        if (injection.signature == nullptr) usage("this service cannot be answered by the injector");
        if ((injection.action == Action::shorten || injection.action == Action::after) &&
            !injection.signature->transfers) {
            usage("--short and --after are for ReadFile and WriteFile");
        }
    }

    // The entry point, from the executable's own headers; the image is not
    // relocatable, so its preferred base is where it will lie.
    HANDLE file = CreateFileA(argv[first], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail("cannot open the program");
    char headers[4096];
    DWORD got = 0;
    if (!ReadFile(file, headers, sizeof headers, &got, nullptr) || got < sizeof headers / 2) {
        fail("cannot read the program's headers");
    }
    CloseHandle(file);
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, headers, sizeof dos);
    IMAGE_NT_HEADERS nt;
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        static_cast<std::size_t>(dos.e_lfanew) + sizeof nt > got) {
        usage("PROGRAM is no executable");
    }
    std::memcpy(&nt, headers + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC ||
        (nt.OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) != 0) {
        usage("PROGRAM is no fixed-base executable of the injector's own width");
    }
    const std::uintptr_t base = nt.OptionalHeader.ImageBase;
    const std::uintptr_t entry = base + nt.OptionalHeader.AddressOfEntryPoint;

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);
    std::string line = windows_test::command_line(argc, argv, first);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(argv[first], line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &process)) {
        fail("cannot start the program");
    }
    const DWORD deadline = GetTickCount() + timeout_ms;

    // Park the thread at the entry point.
    std::uint8_t entry_bytes[2];
    read_memory(process.hProcess, entry, entry_bytes, sizeof entry_bytes);
    const std::uint8_t park[2] = {0xEB, 0xFE};  // jmp $
    write_memory(process.hProcess, entry, park, sizeof park);
    run_to_entry(process.hThread, entry, deadline);

    std::vector<Import> imports = kernel32_imports(process.hProcess, base);
    if (imports.size() > max_imports) fail("too many imports");
    void* block = VirtualAllocEx(process.hProcess, nullptr, block_size, MEM_COMMIT | MEM_RESERVE,
                                 PAGE_EXECUTE_READWRITE);
    if (block == nullptr) fail("cannot place the stubs");
    const auto block_address = reinterpret_cast<std::uintptr_t>(block);
    SharedData shared = {};
    std::vector<std::uint8_t> code;
    Emitter emitter(code, block_address);
    std::vector<std::uintptr_t> stubs;
    std::vector<bool> service_found(injections.size(), false);
    for (std::size_t i = 0; i < imports.size(); ++i) {
        std::uintptr_t original = 0;
        read_memory(process.hProcess, imports[i].slot, &original, sizeof original);
        shared.originals[i] = original;
        stubs.push_back(block_address + code_offset + code.size());
        if (imports[i].name == "ExitProcess") {
            emit_exit_stub(emitter, i);
        } else {
            std::vector<const Injection*> chosen;
            for (std::size_t k = 0; k < injections.size(); ++k) {
                if (imports[i].name != injections[k].service) continue;
                chosen.push_back(&injections[k]);
                service_found[k] = true;
            }
            emit_stub(emitter, i, chosen);
        }
        while (code.size() % 16 != 0) code.push_back(0xCC);
    }
    for (bool found : service_found) {
        if (!found) usage("the program does not import that service");
    }
    if (code_offset + code.size() > block_size) fail("the stubs do not fit");
    write_memory(process.hProcess, block_address, &shared, sizeof shared);
    write_memory(process.hProcess, block_address + code_offset, code.data(), code.size());
    for (std::size_t i = 0; i < imports.size(); ++i) {
        write_memory(process.hProcess, imports[i].slot, &stubs[i], sizeof(std::uintptr_t));
    }
    write_memory(process.hProcess, entry, entry_bytes, sizeof entry_bytes);
    ResumeThread(process.hThread);

    // Wait for the end: through ExitProcess, whose stub waits for us, or
    // any other.
    enum { exited, ended, timed_out } how = ended;
    for (;;) {
        if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
        // The process may end between the wait and the read: a failed read
        // is taken up by the next wait.
        std::uint32_t exiting = 0;
        if (try_read_memory(process.hProcess, block_address + offsetof(SharedData, exiting),
                            &exiting, sizeof exiting) &&
            exiting != 0) {
            read_memory(process.hProcess, block_address, &shared, sizeof shared);
            how = exited;
            const std::uint32_t release = 1;
            write_memory(process.hProcess, block_address + offsetof(SharedData, release), &release,
                         sizeof release);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
        if (reached(deadline)) {
            TerminateProcess(process.hProcess, 124);
            WaitForSingleObject(process.hProcess, INFINITE);
            how = timed_out;
            break;
        }
    }
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    FILETIME created, ended_at, kernel, user;
    long long cpu_us = -1;
    if (GetProcessTimes(process.hProcess, &created, &ended_at, &kernel, &user)) {
        const auto ticks = [](const FILETIME& t) {
            return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        cpu_us = (ticks(kernel) + ticks(user)) / 10;
    }

    if (trace_path != nullptr) {
        FILE* trace = std::fopen(trace_path, "wb");
        if (trace == nullptr) fail("cannot write the trace");
        if (how == exited) {
            for (std::size_t i = 0; i < imports.size(); ++i) {
                if (shared.counts[i] != 0) {
                    std::fprintf(trace, "call %s %u\n", imports[i].name.c_str(), shared.counts[i]);
                }
            }
            std::fprintf(trace, "injected %u\n", shared.injected);
        }
        std::fprintf(trace, "cpu_us %lld\n", cpu_us);
        if (how == exited) std::fprintf(trace, "exit %lu\n", status);
        else if (how == ended) std::fprintf(trace, "ended %lu\n", status);
        else std::fprintf(trace, "timeout\n");
        if (std::fclose(trace) != 0) fail("cannot write the trace");
    }
    return static_cast<int>(status);
}
