// The qelt Python module: the library's lookup, as the qelt tool makes it,
// for Python programs.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DtcCode.h"
#include "DtcResponse.h"
#include "Failure.h"
#include "Lookup.h"
#include "LookupSession.h"
#include "Report.h"
#include "qelt.h"

namespace py = pybind11;

namespace {

using qeltcli::Failure;

// The library's calls must not run at the same time on several threads, and
// lookups run without the GIL: every call into it holds this.
std::mutex g_libraryCalls;

// The exception classes, made when the module is; never freed, as the module never is.
struct Errors {
    PyObject* error = nullptr;
    PyObject* cannotConnect = nullptr;
    PyObject* notAFaultDatabase = nullptr;
    PyObject* badArgument = nullptr;
};
Errors g_errors;

// Texts come back as bytes, which need not be UTF-8 (a catalogue written in
// a single-byte code page): decoded so that text.encode("utf-8",
// "surrogateescape") gives the bytes back.
const char* const kTextErrors = "surrogateescape";

py::str textOf(const std::string& bytes) {
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), kTextErrors);
    if (text == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(text);
}

py::object optionalText(bool present, const std::optional<std::string>& bytes) {
    return present && bytes ? py::object(textOf(*bytes)) : py::none();
}

// A text as the module shows it in a message or a repr, as the tool shows
// one: on one line, with passwords masked; the bytes of a name or a code
// that are not UTF-8 as \xNN.
py::str shownText(const std::string& text) {
    const std::string shown = qeltcli::shownMessage(text);
    PyObject* decoded = PyUnicode_DecodeUTF8(shown.data(), static_cast<Py_ssize_t>(shown.size()), "backslashreplace");
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(decoded);
}

[[noreturn]] void raise(PyObject* type, const std::string& message) {
    PyErr_SetObject(type, shownText(message).ptr());
    throw py::error_already_set();
}

// pybind11 would raise a std::exception's what(), a C string cut at the first NUL.
[[noreturn]] void raiseTypeError(const std::string& message) { raise(PyExc_TypeError, message); }

// A caller's value as a message quotes it: its repr, whole and escaped
// ('P01\x0071', b'\x0a\x7d', 256), even where the repr holds a lone surrogate.
std::string shownValue(const py::handle& value) {
    const auto repr = py::reinterpret_steal<py::object>(PyObject_Repr(value.ptr()));
    if (!repr) {
        throw py::error_already_set();
    }
    const auto bytes =
        py::reinterpret_steal<py::bytes>(PyUnicode_AsEncodedString(repr.ptr(), "utf-8", "backslashreplace"));
    if (!bytes) {
        throw py::error_already_set();
    }
    return bytes.cast<std::string>();
}

[[noreturn]] void raiseFailure(const Failure& failure) {
    PyObject* type = g_errors.error;
    if (failure.status() == qeltcli::kExitUsage) {
        type = g_errors.badArgument;
    } else if (failure.cause() == qeltcli::Cause::Unreachable) {
        type = g_errors.cannotConnect;
    } else if (failure.cause() == qeltcli::Cause::NotFaultDatabase) {
        type = g_errors.notAFaultDatabase;
    }
    raise(type, failure.what());
}

std::string typeName(const py::handle& value) {
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

// Whether a message may quote the argument: not a connect argument, which may hold a password.
enum class Quoted { Yes, No };

// The bytes of a text argument: UTF-8, with the bytes that a decoded text
// carries as surrogates given back as they were.
std::string bytesOf(const py::handle& value, const char* what, Quoted quoted) {
    if (PyBytes_Check(value.ptr())) {
        return value.cast<std::string>();
    }
    if (!PyUnicode_Check(value.ptr())) {
        raiseTypeError(std::string(what) + " is a str or bytes, not " + typeName(value));
    }
    PyObject* bytes = PyUnicode_AsEncodedString(value.ptr(), "utf-8", kTextErrors);
    if (bytes == nullptr) {
        // The error's own text would quote the argument.
        PyErr_Clear();
        raise(g_errors.badArgument, std::string(what) + (quoted == Quoted::Yes ? " " + shownValue(value) : "") +
                                        " holds a character that UTF-8 cannot encode");
    }
    return py::reinterpret_steal<py::bytes>(bytes).cast<std::string>();
}

// The eight bits of a UDS DTC status byte, bit 0 first, named as udsoncan's
// Dtc.Status names its attributes.
constexpr std::array<const char*, 8> kStatusBitNames = {
    "test_failed",
    "test_failed_this_operation_cycle",
    "pending",
    "confirmed",
    "test_not_completed_since_last_clear",
    "test_failed_since_last_clear",
    "test_not_completed_this_operation_cycle",
    "warning_indicator_requested",
};
constexpr long kStatusByteMax = 0xFF;

// qelt.DtcStatus, the IntFlag of those bits; made with the module, never freed.
PyObject* g_dtcStatus = nullptr;

py::object dtcStatusOf(long byte) { return py::reinterpret_borrow<py::object>(g_dtcStatus)(byte); }

// Any integer (an int, numpy's), but not a bool, which is an int to Python.
bool isInteger(const py::handle& value) { return PyIndex_Check(value.ptr()) != 0 && !PyBool_Check(value.ptr()); }

// A flag argument: a bool, or an int as its truth; false when not given.
bool flagOf(const py::object& value, const char* what) {
    if (!value) {
        return false;
    }
    if (!PyBool_Check(value.ptr()) && !isInteger(value)) {
        raiseTypeError(std::string(what) + " is a bool, not " + typeName(value));
    }
    return value.cast<bool>();
}

// The integer's value; -1 for one past long, which every range here refuses.
long longOf(const py::handle& value) {
    const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!number) {
        throw py::error_already_set();
    }
    int overflow = 0;
    const long held = PyLong_AsLongAndOverflow(number.ptr(), &overflow);
    return overflow != 0 ? -1 : held;
}

// A DTC's status as it came: None, a status byte, or an object with a bool
// a bit (udsoncan's Dtc.Status).
py::object statusOf(const py::handle& status) {
    if (status.is_none()) {
        return py::none();
    }
    if (isInteger(status)) {
        const long byte = longOf(status);
        if (byte < 0 || byte > kStatusByteMax) {
            raise(g_errors.badArgument, "a DTC status is a byte, 0 to 255, not " + shownValue(status));
        }
        return dtcStatusOf(byte);
    }
    long byte = 0;
    for (std::size_t bit = 0; bit < kStatusBitNames.size(); ++bit) {
        if (!py::hasattr(status, kStatusBitNames[bit])) {
            raiseTypeError(std::string("a DTC status is an int or has udsoncan's bit names as bools; ") +
                           typeName(status) + " has no " + kStatusBitNames[bit]);
        }
        if (py::bool_(status.attr(kStatusBitNames[bit]))) {
            byte |= 1L << bit;
        }
    }
    return dtcStatusOf(byte);
}

constexpr unsigned kUdsDtcBits = qeltdtc::kUdsDtcBytes * CHAR_BIT;
constexpr long kUdsDtcMax = (1L << kUdsDtcBits) - 1;

// The raw code of a DTC number (udsoncan's Dtc.id), 3 bytes: 0x0A7D01 gives "0A7D01".
std::string rawCodeOfNumber(const py::handle& number) {
    const long dtc = longOf(number);
    if (dtc < 0 || dtc > kUdsDtcMax) {
        raise(g_errors.badArgument, "DTC number " + shownValue(number) + " is not 3 bytes: 0 to 0xFFFFFF");
    }
    return qeltdtc::rawCode(static_cast<std::uint64_t>(dtc), kUdsDtcBits);
}

// One code's answer, as the tool's lookup gives it, with the DTC status it was asked with.
class Result {
public:
    Result(qeltcli::LookupResult result, py::object dtcStatus)
        : m_result(std::move(result)), m_dtcStatus(std::move(dtcStatus)) {}

    py::str code() const { return textOf(m_result.code); }
    bool found() const { return m_result.found; }
    py::object label() const { return optionalText(m_result.found, m_result.label); }
    py::object catalogueStatus() const { return m_result.found ? py::object(py::int_(m_result.status)) : py::none(); }
    py::object catalogueType() const { return m_result.found ? py::object(py::int_(m_result.type)) : py::none(); }
    py::object address() const { return optionalText(m_result.found, m_result.address); }
    py::object help() const { return optionalText(m_result.found, m_result.help); }
    const py::object& dtcStatus() const { return m_dtcStatus; }

    py::tuple fields() const {
        return py::make_tuple(code(), found(), label(), catalogueStatus(), catalogueType(), address(), help(),
                              m_dtcStatus);
    }

private:
    qeltcli::LookupResult m_result;
    py::object m_dtcStatus;
};

class Connection;

// The Connection that holds the library's one connection, if any: a second
// QELT_Connect would hand its caller the first one's database without a
// word. Read and written with the GIL held.
Connection* g_holder = nullptr;

// The library's one connection to a fault database, for as long as the object is open.
class Connection {
public:
    Connection(const std::string& database, qeltcli::Credentials credentials) {
        if (g_holder != nullptr && g_holder->inherited()) {
            g_holder->abandon();
        }
        if (g_holder != nullptr) {
            const std::string& open = g_holder->shown();
            raise(g_errors.error, "a connection" + (open.empty() ? "" : " to " + open) +
                                      " is open already, and the library has one a process: close it first");
        }
        g_holder = this;
        try {
            const py::gil_scoped_release released;
            const std::lock_guard<std::mutex> lock(g_libraryCalls);
            auto session = std::make_unique<qeltcli::LookupSession>(database, std::move(credentials));
            // At once rather than at the first lookup; a failure closes the
            // session while the lock is held.
            session->checkTables();
            m_session = std::move(session);
        } catch (...) {
            g_holder = nullptr;
            throw;
        }
        m_shown = m_session->shown();
    }

    // No other thread can use this object any more, nor hold the lock for
    // its session: only an open one needs the lock.
    ~Connection() {
        if (inherited()) {
            abandon();
        } else if (m_session) {
            const std::lock_guard<std::mutex> lock(g_libraryCalls);
            m_session.reset();
        }
        if (g_holder == this) {
            g_holder = nullptr;
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void close() {
        if (inherited()) {
            abandon();
            return;
        }
        {
            const py::gil_scoped_release released;
            const std::lock_guard<std::mutex> lock(g_libraryCalls);
            m_session.reset();
        }
        // Only now that the library's connection is gone may another one be made.
        if (g_holder == this) {
            g_holder = nullptr;
        }
    }

    const std::string& shown() const { return m_shown; }
    bool closed() const { return g_holder != this || inherited(); }

    py::list lookup(const py::handle& ecu, const py::handle& codes, bool raw) {
        const long ecuId = ecuIdOf(ecu);
        // Texts by the pass raw names, DTC numbers by the raw pass: one
        // library call a pass, the answers put back in the order asked.
        std::vector<Asked> asked = codesOf(codes, raw);
        std::array<std::vector<std::string>, 2> byPass;
        for (const Asked& code : asked) {
            byPass[passOf(code.raw)].push_back(code.code);
        }
        for (std::size_t pass = 0; pass < kPasses.size(); ++pass) {
            qeltcli::checkCodes(kPasses[pass], byPass[pass]);
        }
        if (inherited()) {
            throw Failure(qeltcli::kExitFailed,
                          "the connection to " + m_shown +
                              " belongs to the process this one was forked from: connect again here");
        }
        std::array<std::vector<qeltcli::LookupResult>, 2> answers;
        {
            const py::gil_scoped_release released;
            const std::lock_guard<std::mutex> lock(g_libraryCalls);
            if (!m_session) {
                throw Failure(qeltcli::kExitFailed, "the connection to " + m_shown + " is closed");
            }
            for (std::size_t pass = 0; pass < kPasses.size(); ++pass) {
                if (!byPass[pass].empty()) {
                    answers[pass] = m_session->lookUp(kPasses[pass], ecuId, byPass[pass]);
                }
            }
        }
        py::list results;
        std::array<std::size_t, 2> next = {0, 0};
        for (Asked& code : asked) {
            const std::size_t pass = passOf(code.raw);
            results.append(py::cast(Result(std::move(answers[pass][next[pass]++]), std::move(code.status))));
        }
        return results;
    }

private:
    // A code as asked: its text, whether the raw pass looks it up, and the DTC status it came with.
    struct Asked {
        std::string code;
        bool raw;
        py::object status;
    };
    static constexpr std::array<qeltcli::Interface, 2> kPasses = {qeltcli::Interface::Classes, qeltcli::Interface::Raw};
    static std::size_t passOf(bool raw) { return raw ? 1 : 0; }

    static long ecuIdOf(const py::handle& ecu) {
        if (!isInteger(ecu)) {
            raiseTypeError("ecu is an int, the ECU's id in the database");
        }
        const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(ecu.ptr()));
        if (!number) {
            throw py::error_already_set();
        }
        return qeltcli::ecuIdFrom("ecu", py::str(number).cast<std::string>());
    }

    // Each code: a text, a DTC number, or a DTC (an int id, a status or none).
    static std::vector<Asked> codesOf(const py::handle& codes, bool raw) {
        // A text is iterable too: its characters would be taken for codes.
        if (PyUnicode_Check(codes.ptr()) || PyBytes_Check(codes.ptr())) {
            raiseTypeError("codes is a list of codes, not one code: write [code]");
        }
        std::vector<Asked> asked;
        for (const py::handle code : py::iter(codes)) {
            if (PyUnicode_Check(code.ptr()) || PyBytes_Check(code.ptr())) {
                asked.push_back({bytesOf(code, "a fault code", Quoted::Yes), raw, py::none()});
            } else if (isInteger(code)) {
                asked.push_back({rawCodeOfNumber(code), true, py::none()});
            } else if (py::hasattr(code, "id") && isInteger(code.attr("id"))) {
                asked.push_back(
                    {rawCodeOfNumber(code.attr("id")), true, statusOf(py::getattr(code, "status", py::none()))});
            } else {
                raiseTypeError("a fault code is a str, bytes, an int (a DTC number) or has an int id (a DTC), not " +
                               typeName(code));
            }
        }
        return asked;
    }

    // Open in a process forked from the one that connected: the session and
    // the library's connection are that process's.
    bool inherited() const { return m_session && m_maker != ::getpid(); }

    // Closing the session here would close the parent's connections too (a
    // server session ends for both): it is let go untouched, a deliberate
    // leak, and the library lets its own copy go the same way.
    void abandon() {
        static_cast<void>(m_session.release());
        QELT_Disconnect();
        if (g_holder == this) {
            g_holder = nullptr;
        }
    }

    std::unique_ptr<qeltcli::LookupSession> m_session;
    std::string m_shown;
    pid_t m_maker = ::getpid();
};

// A function's parameters, read from the signature its docstring shows, as
// in "lookup(self, ecu, codes, raw=False)": the names after self, required
// up to the first with a default. The module binds each call's arguments to
// them itself: pybind11's errors would quote every value, a password too,
// and cut its text at a keyword's NUL.
class Parameters {
public:
    explicit Parameters(std::string signature) : m_signature(std::move(signature)) {
        const std::size_t open = m_signature.find('(');
        m_function = m_signature.substr(0, open);
        const std::string list = m_signature.substr(open + 1, m_signature.rfind(')') - open - 1);
        std::size_t start = 0;
        while (start < list.size()) {
            const std::size_t end = std::min(list.find(", ", start), list.size());
            const std::string parameter = list.substr(start, end - start);
            const std::size_t equals = parameter.find('=');
            if (parameter != "self") {
                if (equals == std::string::npos && m_required == m_names.size()) {
                    ++m_required;
                }
                m_names.push_back(parameter.substr(0, equals));
            }
            start = end + 2;
        }
    }

    const std::string& function() const { return m_function; }

    // The docstring that Python reads the signature from (inspect.signature,
    // help()): the signature first, then the text, which gives the types.
    std::string doc(const char* text) const { return m_signature + "\n--\n\n" + text; }

    // The arguments as Python binds them to the names; a missing one stays
    // null. Errors name the arguments (an unknown keyword quoted), never their values.
    std::vector<py::object> bind(const py::args& args, const py::kwargs& kwargs) const {
        const std::string called = m_function + "() ";
        if (args.size() > m_names.size()) {
            raiseTypeError(called + "takes at most " + std::to_string(m_names.size()) + " arguments (" +
                           std::to_string(args.size()) + " given)");
        }
        std::vector<py::object> values(m_names.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            values[i] = args[i];
        }
        for (const auto& [key, value] : kwargs) {
            std::size_t i = 0;
            while (i < m_names.size() && PyUnicode_CompareWithASCIIString(key.ptr(), m_names[i].c_str()) != 0) {
                ++i;
            }
            if (i == m_names.size()) {
                raiseTypeError(called + "got an unexpected keyword argument " + shownValue(key));
            }
            if (values[i]) {
                raiseTypeError(called + "got multiple values for argument " + shownValue(key));
            }
            values[i] = py::reinterpret_borrow<py::object>(value);
        }
        for (std::size_t i = 0; i < m_required; ++i) {
            if (!values[i]) {
                raiseTypeError(called + "missing required argument '" + m_names[i] + "'");
            }
        }
        return values;
    }

private:
    std::string m_signature;
    std::string m_function;
    std::vector<std::string> m_names;
    std::size_t m_required = 0;
};

std::unique_ptr<Connection> connect(const std::vector<py::object>& values) {
    // A path object names a file as os.fspath gives it; file names go to the
    // system as os.fsencode makes them.
    const py::module_ os = py::module_::import("os");
    const py::object path = os.attr("fspath")(values[0]);
    std::string database;
    try {
        database = os.attr("fsencode")(path).cast<std::string>();
    } catch (const py::error_already_set& error) {
        // The error's own text would quote part of the name, which may hold a password.
        if (!error.matches(PyExc_UnicodeError)) {
            throw;
        }
        raise(g_errors.badArgument, "the database name holds a character that file names cannot hold");
    }
    // None, as os.environ.get gives for an unset variable, is the empty text: libpq's defaults.
    const auto text = [](const py::object& value, const char* what) {
        return value && !value.is_none() ? bytesOf(value, what, Quoted::No) : std::string();
    };
    qeltcli::Credentials credentials{text(values[1], "the user"), text(values[2], "the password")};
    // The library takes C strings: the text after a NUL would be dropped without a word.
    const std::pair<const std::string*, const char*> texts[] = {
        {&database, "the database name"}, {&credentials.user, "the user"}, {&credentials.password, "the password"}};
    for (const auto& [value, what] : texts) {
        if (value->find('\0') != std::string::npos) {
            raise(g_errors.badArgument, std::string(what) + " holds a NUL byte");
        }
    }
    return std::make_unique<Connection>(database, std::move(credentials));
}

// One DTC of an ECU's response.
struct Dtc {
    qeltcli::ResponseDtc dtc;

    py::object status() const { return dtc.hasStatus ? dtcStatusOf(dtc.status) : py::none(); }
    py::object statusBits() const {
        return dtc.hasStatus ? py::object(py::cast(qeltcli::statusBitNames(dtc.status))) : py::none();
    }
    py::tuple fields() const { return py::make_tuple(dtc.rawCode, dtc.display, status(), statusBits()); }
};

std::vector<std::uint8_t> responseBytes(const py::handle& data) {
    if (PyUnicode_Check(data.ptr())) {
        raiseTypeError("the response is bytes: bytes.fromhex(\"59 02 FF ...\") reads hex text");
    }
    PyObject* bytes = PyBytes_FromObject(data.ptr());
    if (bytes == nullptr) {
        throw py::error_already_set();
    }
    const std::string held = py::reinterpret_steal<py::bytes>(bytes).cast<std::string>();
    return {held.begin(), held.end()};
}

py::list dtcList(std::vector<qeltcli::ResponseDtc> dtcs) {
    py::list list;
    for (qeltcli::ResponseDtc& dtc : dtcs) {
        list.append(py::cast(Dtc{std::move(dtc)}));
    }
    return list;
}

// repr as a dataclass shows itself: Name(field=value, ...).
template <typename T>
std::string reprOf(const char* name, const std::vector<const char*>& names, const T& value) {
    const py::tuple fields = value.fields();
    std::string text = std::string(name) + "(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += std::string(i == 0 ? "" : ", ") + names[i] + "=" + shownValue(fields[i]);
    }
    return text + ")";
}

template <typename T>
void addValueMethods(py::class_<T>& cls, const char* name, std::vector<const char*> names) {
    cls.def("__repr__", [name, names](const T& value) { return reprOf(name, names, value); });
    cls.def("__eq__", [](const T& value, const py::object& other) -> py::object {
        if (!py::isinstance<T>(other)) {
            return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        }
        return py::bool_(value.fields().equal(other.cast<const T&>().fields()));
    });
    cls.attr("__hash__") = py::none();
}

// A function of the module, or a method of a class, whose arguments its
// Parameters bind: body takes the bound values (after self, for a method).
template <typename Body>
void defBound(py::module_& scope, const char* signature, const char* text, Body body) {
    const Parameters parameters(signature);
    scope.def(
        parameters.function().c_str(),
        [parameters, body](const py::args& args, const py::kwargs& kwargs) {
            return body(parameters.bind(args, kwargs));
        },
        parameters.doc(text).c_str());
}

template <typename T, typename Body>
void defBound(py::class_<T>& scope, const char* signature, const char* text, Body body) {
    const Parameters parameters(signature);
    scope.def(
        parameters.function().c_str(),
        [parameters, body](T& self, const py::args& args, const py::kwargs& kwargs) {
            return body(self, parameters.bind(args, kwargs));
        },
        parameters.doc(text).c_str());
}

// A text's conversion in the form forgiven (case, a leading 0x), or, when
// that fails too, its failure with the text as the caller gave it.
std::string forgiving(std::string (*convert)(const std::string&), const std::string& given,
                      const std::string& forgiven) {
    try {
        return convert(forgiven);
    } catch (const Failure&) {
        return convert(given);
    }
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string displayCode(const py::handle& raw) {
    if (isInteger(raw)) {
        return qeltcli::displayOfRawCode(rawCodeOfNumber(raw));
    }
    if (PyBytes_Check(raw.ptr())) {
        const std::size_t length = raw.cast<std::string>().size();
        if (length != qeltdtc::kUdsDtcBytes && length != qeltdtc::kObdDtcBytes) {
            raise(g_errors.badArgument, shownValue(raw) + " is not a raw DTC code's bytes: 3 (UDS) or 2 (OBD)");
        }
        return qeltcli::displayOfRawCode(raw.attr("hex")().cast<std::string>());
    }
    const std::string text = bytesOf(raw, "the raw code", Quoted::Yes);
    const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return forgiving(qeltcli::displayOfRawCode, text, prefixed ? text.substr(2) : text);
}

std::string rawCode(const py::handle& display) {
    if (isInteger(display)) {
        return rawCodeOfNumber(display);
    }
    const std::string text = bytesOf(display, "the display code", Quoted::Yes);
    return forgiving(qeltcli::rawCodeOfDisplay, text, upperCase(text));
}

// A property kept under its old name, which warns that it has a new one.
template <typename T>
void addDeprecatedAlias(py::class_<T>& cls, const char* name, const char* replacement) {
    const std::string message = std::string(name) + " is deprecated: read " + replacement;
    const py::object property = cls.attr(replacement);
    cls.def_property_readonly(
        name,
        [message, property](const py::object& self) {
            if (PyErr_WarnEx(PyExc_DeprecationWarning, message.c_str(), 1) != 0) {
                throw py::error_already_set();
            }
            return property.attr("__get__")(self);
        },
        (message + ".").c_str());
}

PyObject* newError(const char* name, const char* doc, PyObject* bases) {
    PyObject* type = PyErr_NewExceptionWithDoc(name, doc, bases, nullptr);
    if (type == nullptr) {
        throw py::error_already_set();
    }
    return type;
}

}  // namespace

// The extension of the package qelt, whose __init__ gives its names.
PYBIND11_MODULE(_qelt, m) {
    // Each function's docstring carries its own signature, which pybind11's
    // would hide: a function that binds its own arguments shows (*args, **kwargs).
    py::options options;
    options.disable_function_signatures();

    py::list statusBits;
    for (std::size_t bit = 0; bit < kStatusBitNames.size(); ++bit) {
        statusBits.append(py::make_tuple(kStatusBitNames[bit], 1L << bit));
    }
    py::object dtcStatus =
        py::module_::import("enum").attr("IntFlag")("DtcStatus", statusBits, py::arg("module") = "qelt");
    dtcStatus.attr("__doc__") = "The eight bits of a UDS DTC status byte, bit 0 first, named as udsoncan's Dtc.Status.";
    g_dtcStatus = dtcStatus.release().ptr();
    m.attr("DtcStatus") = py::handle(g_dtcStatus);
    m.doc() =
        "Fault-code wording for diagnostic applications: looks the codes an ECU reports up in a fault database "
        "(an SQLite file or a PostgreSQL server) through the qelt library.";
    m.attr("__version__") = QELT_VERSION;

    g_errors.error =
        newError("qelt.Error", "A lookup or a connection failed; the message names the cause.", PyExc_Exception);
    g_errors.cannotConnect = newError(
        "qelt.CannotConnect",
        "The database cannot be opened or reached: no such file, a folder, a server that refuses.", g_errors.error);
    g_errors.notAFaultDatabase = newError(
        "qelt.NotAFaultDatabase",
        "The database opened but is no fault database: no FAULT and I_ECUFAU tables, or no SQLite file at all.",
        g_errors.error);
    const py::tuple badArgumentBases = py::make_tuple(py::handle(g_errors.error), py::handle(PyExc_ValueError));
    g_errors.badArgument = newError("qelt.BadArgument",
                                    "An argument no lookup can take: an ECU id out of range, a code too long to match.",
                                    badArgumentBases.ptr());
    m.attr("Error") = py::handle(g_errors.error);
    m.attr("CannotConnect") = py::handle(g_errors.cannotConnect);
    m.attr("NotAFaultDatabase") = py::handle(g_errors.notAFaultDatabase);
    m.attr("BadArgument") = py::handle(g_errors.badArgument);
    // pybind11's translator type takes the pointer by value.
    py::register_exception_translator([](std::exception_ptr thrown) {  // NOLINT(performance-unnecessary-value-param)
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const Failure& failure) {
            try {
                raiseFailure(failure);
            } catch (py::error_already_set& error) {
                error.restore();
            }
        }
    });

    py::class_<Result> result(
        m, "Result",
        "What the database says of one code. label, catalogue_status and catalogue_type are None when the code "
        "was not found; address and help also when the lookup does not return them (address "
        "by raw code). Texts that are not UTF-8 keep their bytes as surrogates.");
    result.def_property_readonly("code", &Result::code, "The code as asked.")
        .def_property_readonly("found", &Result::found, "The database has a row for the code, for this ECU.")
        .def_property_readonly("label", &Result::label, "The label, cut at 256 bytes; None when not found.")
        .def_property_readonly(
            "catalogue_status", &Result::catalogueStatus,
            "The catalogue's own status value (FAUSTAT): 1 or 2, whose meaning is the catalogue's; 0 "
            "when unset or any other value; None when not found. Not the DTC's UDS status.")
        .def_property_readonly("catalogue_type", &Result::catalogueType,
                               "The catalogue's own type value (FAUTYPE): 1 or 2, whose meaning is the catalogue's; 0 "
                               "when unset or any other value; None when not found.")
        .def_property_readonly("address", &Result::address,
                               "The address code; None when not found or looked up by raw code.")
        .def_property_readonly("help", &Result::help, "The help text, cut at 256 bytes; None when not found.")
        .def_property_readonly("dtc_status", &Result::dtcStatus,
                               "The DTC's UDS status as the code came with it (a DtcStatus); None for a text, an int, "
                               "or a DTC with no status.");
    addValueMethods(result, "Result",
                    {"code", "found", "label", "catalogue_status", "catalogue_type", "address", "help", "dtc_status"});
    addDeprecatedAlias(result, "status", "catalogue_status");
    addDeprecatedAlias(result, "type", "catalogue_type");

    py::class_<Connection> connection(
        m, "Connection",
        "The library's connection to a fault database, made by qelt.connect. A context manager: "
        "the with block closes it. The library has one connection a process. In a process forked from "
        "the one that connected, it is closed: a lookup raises Error, and qelt.connect opens the "
        "child's own.");
    defBound(connection, "lookup(self, ecu, codes, raw=False)",
             "lookup(ecu: int, codes: Iterable[str | bytes | int | Dtc-like], raw: bool = False) -> list[Result]\n\n"
             "Looks the codes up for the ECU, one Result per code in the order given. A str or bytes is a method "
             "code (P0171), or with raw=True a raw ECU code (0A7D01). An int is a DTC number (0x0A7D01), and "
             "any object with an int id and optionally a status (udsoncan's Dtc) a DTC: both are looked up by "
             "raw code, and each Result keeps the status it came with as dtc_status.",
             [](Connection& self, const std::vector<py::object>& values) {
                 return self.lookup(values[0], values[1], flagOf(values[2], "raw"));
             });
    defBound(connection, "close(self)", "Closes the connection; closing a closed one does nothing.",
             [](Connection& self, const std::vector<py::object>&) { self.close(); });
    connection.def_property_readonly("closed", &Connection::closed, "True once closed.")
        .def_property_readonly(
            "database", [](const Connection& self) { return textOf(self.shown()); },
            "The database's name as messages show it, without a password.")
        .def(
            "__enter__", [](Connection& self) -> Connection& { return self; },
            py::return_value_policy::reference_internal)
        .def("__exit__", [](Connection& self, const py::args&) { self.close(); })
        .def("__repr__", [](const Connection& self) {
            return shownText("<qelt.Connection to " + self.shown() + (self.closed() ? ", closed>" : ">"));
        });

    defBound(m, "connect(name, user='', password='')",
             "connect(name: str | bytes | os.PathLike, user: str | bytes | None = '', "
             "password: str | bytes | None = '') -> Connection\n\n"
             "Opens the library's one connection: name is the path of an SQLite fault file or a postgresql:// URI; "
             "user and password are for a server (an empty one leaves libpq's defaults). Raises CannotConnect, "
             "NotAFaultDatabase, or Error while another connection is open.",
             connect);

    py::class_<Dtc> dtc(m, "Dtc", "One DTC of an ECU's response.");
    dtc.def_property_readonly(
           "raw_code", [](const Dtc& value) { return value.dtc.rawCode; },
           "As an import writes it and lookup(raw=True) takes it: uppercase hex, 6 digits (UDS) or 4 (OBD).")
        .def_property_readonly(
            "display", [](const Dtc& value) { return value.dtc.display; }, "The display form: P0A7D-01, P0171.")
        .def_property_readonly("status", &Dtc::status, "The UDS status byte; None for OBD.")
        .def_property_readonly("status_bits", &Dtc::statusBits,
                               "The names of the status bits set, bit 0 first; None for OBD.");
    addValueMethods(dtc, "Dtc", {"raw_code", "display", "status", "status_bits"});

    defBound(m, "decode_uds_response(data)",
             "decode_uds_response(data: bytes | bytearray | memoryview) -> list[Dtc]\n\n"
             "The DTCs of a ReadDTCInformation positive response: 59, a sub-function 02, 0A, 0F, 13, 15, 17 or 42, the "
             "availability mask (for 17 after a memory selection byte; for 42 after a functional group, and followed "
             "by the severity availability mask and the DTC format), then 3 DTC bytes and a status byte each (for 42 "
             "after a severity byte). BadArgument says where a malformed one broke.",
             [](const std::vector<py::object>& values) {
                 return dtcList(qeltcli::decodeUdsResponse(responseBytes(values[0]), "the UDS response"));
             });
    defBound(m, "decode_obd_response(data)",
             "decode_obd_response(data: bytes | bytearray | memoryview) -> list[Dtc]\n\n"
             "The DTCs of an OBD mode 03, 07 or 0A response: 43, 47 or 4A, a count byte on CAN, then 2 bytes a DTC; "
             "zero bytes after the counted DTCs pad; without the count byte, 00 00 pads and is skipped.",
             [](const std::vector<py::object>& values) {
                 return dtcList(qeltcli::decodeObdResponse(responseBytes(values[0]), "the OBD response"));
             });
    defBound(m, "display_code(raw)",
             "display_code(raw: str | bytes | int) -> str\n\n"
             "The display form of a raw DTC code: \"0A7D01\" (or \"0x0a7d01\", its bytes "
             "b\"\\x0a\\x7d\\x01\", the DTC number 0x0A7D01) gives \"P0A7D-01\", \"0171\" gives \"P0171\".",
             [](const std::vector<py::object>& values) { return displayCode(values[0]); });
    defBound(m, "raw_code(display)",
             "raw_code(display: str | int) -> str\n\n"
             "The raw code of a display form, as lookup(raw=True) takes it: \"P0A7D-01\" (or \"p0a7d-01\") "
             "gives \"0A7D01\", \"P0171\" gives \"0171\"; a DTC number (0x0A7D01) gives its 6 digits.",
             [](const std::vector<py::object>& values) { return rawCode(values[0]); });
}
