// The qelt Python module: the library's lookup, as the qelt tool makes it,
// for Python programs.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

[[noreturn]] void raise(PyObject* type, const std::string& message) {
    // A message may quote a name or a code that is not UTF-8: its bytes are shown as \xNN.
    PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "backslashreplace");
    if (text != nullptr) {
        PyErr_SetObject(type, text);
        Py_DECREF(text);
    }
    throw py::error_already_set();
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
    raise(type, qeltcli::shownMessage(failure.what()));
}

// The bytes of a text argument: UTF-8, with the bytes that a decoded text
// carries as surrogates given back as they were.
std::string bytesOf(const py::handle& value, const char* what) {
    if (PyBytes_Check(value.ptr())) {
        return value.cast<std::string>();
    }
    if (!PyUnicode_Check(value.ptr())) {
        throw py::type_error(std::string(what) + " is a str or bytes, not " +
                             py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
    }
    PyObject* bytes = PyUnicode_AsEncodedString(value.ptr(), "utf-8", kTextErrors);
    if (bytes == nullptr) {
        // The error's own text would quote the argument, which may be a password.
        PyErr_Clear();
        raise(g_errors.badArgument, std::string(what) + " holds a character that UTF-8 cannot encode");
    }
    return py::reinterpret_steal<py::bytes>(bytes).cast<std::string>();
}

// One code's answer, as the tool's lookup gives it.
class Result {
public:
    explicit Result(qeltcli::LookupResult result) : m_result(std::move(result)) {}

    py::str code() const { return textOf(m_result.code); }
    bool found() const { return m_result.found; }
    py::object label() const { return optionalText(m_result.found, m_result.label); }
    py::object catalogueStatus() const { return m_result.found ? py::object(py::int_(m_result.status)) : py::none(); }
    py::object catalogueType() const { return m_result.found ? py::object(py::int_(m_result.type)) : py::none(); }
    py::object address() const { return optionalText(m_result.found, m_result.address); }
    py::object help() const { return optionalText(m_result.found, m_result.help); }

    py::tuple fields() const {
        return py::make_tuple(code(), found(), label(), catalogueStatus(), catalogueType(), address(), help());
    }

private:
    qeltcli::LookupResult m_result;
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
        const qeltcli::Interface via = raw ? qeltcli::Interface::Raw : qeltcli::Interface::Classes;
        const long ecuId = ecuIdOf(ecu);
        const std::vector<std::string> asked = codesOf(codes);
        qeltcli::checkCodes(via, asked);
        if (inherited()) {
            throw Failure(qeltcli::kExitFailed,
                          "the connection to " + m_shown +
                              " belongs to the process this one was forked from: connect again here");
        }
        std::vector<qeltcli::LookupResult> answers;
        {
            const py::gil_scoped_release released;
            const std::lock_guard<std::mutex> lock(g_libraryCalls);
            if (!m_session) {
                throw Failure(qeltcli::kExitFailed, "the connection to " + m_shown + " is closed");
            }
            if (!asked.empty()) {
                answers = m_session->lookUp(via, ecuId, asked);
            }
        }
        py::list results;
        for (qeltcli::LookupResult& answer : answers) {
            results.append(py::cast(Result(std::move(answer))));
        }
        return results;
    }

private:
    // Any integer (an int, numpy's), but not a bool, which is an int to Python.
    static long ecuIdOf(const py::handle& ecu) {
        if (PyIndex_Check(ecu.ptr()) == 0 || PyBool_Check(ecu.ptr())) {
            throw py::type_error("ecu is an int, the ECU's id in the database");
        }
        const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(ecu.ptr()));
        if (!number) {
            throw py::error_already_set();
        }
        return qeltcli::ecuIdFrom("ecu", py::str(number).cast<std::string>());
    }

    static std::vector<std::string> codesOf(const py::handle& codes) {
        // A text is iterable too: its characters would be taken for codes.
        if (PyUnicode_Check(codes.ptr()) || PyBytes_Check(codes.ptr())) {
            throw py::type_error("codes is a list of codes, not one code: write [code]");
        }
        std::vector<std::string> bytes;
        for (const py::handle code : py::iter(codes)) {
            bytes.push_back(bytesOf(code, "a fault code"));
        }
        return bytes;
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

// The arguments as Python binds them to the names, the first "required" of
// them required; a missing one stays null. Errors name the arguments, never
// their values: pybind11's own would quote them all, a password too.
std::vector<py::object> bound(const char* function, const std::vector<const char*>& names, std::size_t required,
                              const py::args& args, const py::kwargs& kwargs) {
    const std::string called = std::string(function) + "() ";
    if (args.size() > names.size()) {
        throw py::type_error(called + "takes at most " + std::to_string(names.size()) + " arguments (" +
                             std::to_string(args.size()) + " given)");
    }
    std::vector<py::object> values(names.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        values[i] = args[i];
    }
    for (const auto& [key, value] : kwargs) {
        const std::string keyword = py::str(key);
        std::size_t i = 0;
        while (i < names.size() && keyword != names[i]) {
            ++i;
        }
        if (i == names.size()) {
            throw py::type_error(std::string(called).append("got an unexpected keyword argument '").append(keyword) +
                                 "'");
        }
        if (values[i]) {
            throw py::type_error(std::string(called).append("got multiple values for argument '").append(keyword) +
                                 "'");
        }
        values[i] = py::reinterpret_borrow<py::object>(value);
    }
    for (std::size_t i = 0; i < required; ++i) {
        if (!values[i]) {
            throw py::type_error(called + "missing required argument '" + names[i] + "'");
        }
    }
    return values;
}

std::unique_ptr<Connection> connect(const py::args& args, const py::kwargs& kwargs) {
    const std::vector<py::object> values = bound("connect", {"name", "user", "password"}, 1, args, kwargs);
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
        return value && !value.is_none() ? bytesOf(value, what) : std::string();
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

    py::object status() const { return dtc.hasStatus ? py::object(py::int_(dtc.status)) : py::none(); }
    py::object statusBits() const {
        return dtc.hasStatus ? py::object(py::cast(qeltcli::statusBitNames(dtc.status))) : py::none();
    }
    py::tuple fields() const { return py::make_tuple(dtc.rawCode, dtc.display, status(), statusBits()); }
};

std::vector<std::uint8_t> responseBytes(const py::handle& data) {
    if (PyUnicode_Check(data.ptr())) {
        throw py::type_error("the response is bytes: bytes.fromhex(\"59 02 FF ...\") reads hex text");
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
        text += std::string(i == 0 ? "" : ", ") + names[i] + "=" + py::repr(fields[i]).cast<std::string>();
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

// A docstring that Python reads the signature from (inspect.signature, help()):
// the names and defaults first, then the text, which gives the types.
std::string withSignature(const char* signature, const char* text) {
    return std::string(signature) + "\n--\n\n" + text;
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
        .def_property_readonly("help", &Result::help, "The help text, cut at 256 bytes; None when not found.");
    addValueMethods(result, "Result",
                    {"code", "found", "label", "catalogue_status", "catalogue_type", "address", "help"});
    addDeprecatedAlias(result, "status", "catalogue_status");
    addDeprecatedAlias(result, "type", "catalogue_type");

    py::class_<Connection>(
        m, "Connection",
        "The library's connection to a fault database, made by qelt.connect. A context manager: "
        "the with block closes it. The library has one connection a process. In a process forked from "
        "the one that connected, it is closed: a lookup raises Error, and qelt.connect opens the "
        "child's own.")
        .def("lookup", &Connection::lookup, py::arg("ecu"), py::arg("codes"), py::arg("raw") = false,
             withSignature(
                 "lookup(self, ecu, codes, raw=False)",
                 "lookup(ecu: int, codes: Iterable[str | bytes], raw: bool = False) -> list[Result]\n\n"
                 "Looks the codes up for the ECU, one Result per code in the order given. Codes are method codes "
                 "(P0171), or with raw=True raw ECU codes (0A7D01). A code is str or bytes.")
                 .c_str())
        .def("close", &Connection::close,
             withSignature("close(self)", "Closes the connection; closing a closed one does nothing.").c_str())
        .def_property_readonly("closed", &Connection::closed, "True once closed.")
        .def_property_readonly("database", &Connection::shown,
                               "The database's name as messages show it, without a password.")
        .def(
            "__enter__", [](Connection& connection) -> Connection& { return connection; },
            py::return_value_policy::reference_internal)
        .def("__exit__", [](Connection& connection, const py::args&) { connection.close(); })
        .def("__repr__", [](const Connection& connection) {
            return "<qelt.Connection to " + connection.shown() + (connection.closed() ? ", closed>" : ">");
        });

    m.def("connect", &connect,
          withSignature(
              "connect(name, user='', password='')",
              "connect(name: str | bytes | os.PathLike, user: str | bytes | None = '', "
              "password: str | bytes | None = '') -> Connection\n\n"
              "Opens the library's one connection: name is the path of an SQLite fault file or a postgresql:// URI; "
              "user and password are for a server (an empty one leaves libpq's defaults). Raises CannotConnect, "
              "NotAFaultDatabase, or Error while another connection is open.")
              .c_str());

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

    m.def(
        "decode_uds_response",
        [](const py::handle& data) {
            return dtcList(qeltcli::decodeUdsResponse(responseBytes(data), "the UDS response"));
        },
        py::arg("data"),
        withSignature(
            "decode_uds_response(data)",
            "decode_uds_response(data: bytes | bytearray | memoryview) -> list[Dtc]\n\n"
            "The DTCs of a ReadDTCInformation positive response: 59, a sub-function 02, 0A, 0F, 13, 15, 17 or 42, the "
            "availability mask (for 17 after a memory selection byte; for 42 after a functional group, and followed by "
            "the severity availability mask and the DTC format), then 3 DTC bytes and a status byte each (for 42 after "
            "a "
            "severity byte). BadArgument says where a malformed one broke.")
            .c_str());
    m.def(
        "decode_obd_response",
        [](const py::handle& data) {
            return dtcList(qeltcli::decodeObdResponse(responseBytes(data), "the OBD response"));
        },
        py::arg("data"),
        withSignature(
            "decode_obd_response(data)",
            "decode_obd_response(data: bytes | bytearray | memoryview) -> list[Dtc]\n\n"
            "The DTCs of an OBD mode 03, 07 or 0A response: 43, 47 or 4A, a count byte on CAN, then 2 bytes a DTC; "
            "zero bytes after the counted DTCs pad; without the count byte, 00 00 pads and is skipped.")
            .c_str());
    m.def(
        "display_code",
        [](const py::handle& raw) {
            const py::object text =
                PyBytes_Check(raw.ptr()) ? raw.attr("hex")() : py::reinterpret_borrow<py::object>(raw);
            return qeltcli::displayOfRawCode(bytesOf(text, "the raw code"));
        },
        py::arg("raw"),
        withSignature("display_code(raw)",
                      "display_code(raw: str | bytes) -> str\n\n"
                      "The display form of a raw DTC code: \"0A7D01\" (or b\"\\x0a\\x7d\\x01\") gives \"P0A7D-01\", "
                      "\"0171\" gives "
                      "\"P0171\".")
            .c_str());
    m.def(
        "raw_code",
        [](const py::handle& display) { return qeltcli::rawCodeOfDisplay(bytesOf(display, "the display code")); },
        py::arg("display"),
        withSignature("raw_code(display)",
                      "raw_code(display: str) -> str\n\n"
                      "The raw code of a display form, as lookup(raw=True) takes it: \"P0A7D-01\" gives \"0A7D01\", "
                      "\"P0171\" gives "
                      "\"0171\".")
            .c_str());
}
