#pragma once
// A real IPP printer for tests: CUPS's ippeveprinter, listening on the
// loopback addresses of "localhost" and a free port, its own D-Bus system bus
// (it will not start without one) and spool folder in a temporary folder.
// Every document it is sent is kept there, so a test sees what it printed; a
// job completes as soon as its document has arrived whole. It can be stopped
// (SIGSTOP) and continued like a printer that hangs. Stopped, by its process
// id, when this goes away.
#include "util/Process.h"
#include "util/TempDir.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IppEvePrinter {
public:
    static constexpr const char* PostScriptHeader = "%!PS-Adobe-3.0\n";

    // `formats`: the document formats it takes (its -f option); empty for
    // its own choice, PWG raster and Apple raster (image/urf). A document
    // sent as application/octet-stream is typed by its first bytes: one that
    // starts with PostScriptHeader is PostScript.
    // `model`: its model name (-m), empty for its own. Its printer-device-id
    // is "MFG:Example;MDL:<model>;CMD:<its formats' command sets>;", so a
    // model "LQ-590;CMD:ESC/P2" adds a command set to the device id (the
    // only way to give one, as its -a option cannot go with -f).
    explicit IppEvePrinter(const std::string& formats = "application/postscript", const std::string& model = {});
    ~IppEvePrinter();
    IppEvePrinter(const IppEvePrinter&) = delete;
    IppEvePrinter& operator=(const IppEvePrinter&) = delete;

    std::uint16_t Port() const { return port_; }
    // The printer's address, as a user gives it ("ipp://127.0.0.1:port/ipp/print").
    std::string Uri() const;

    // Stops the printer as a hung one is: connections are still accepted by
    // the system, nothing is read or answered; Continue lets it go on.
    void Pause();
    void Continue();
    // Ends it as a crash does (SIGKILL), and starts it again on the same port
    // with its spool folder (jobs it knew are forgotten).
    void Restart();

    struct Job {
        int id = 0;
        std::string state; // "pending", "processing", "completed", "canceled", ...
        std::string name;
        std::string format; // document-format-supplied: what the sender said its document is
    };
    // Every job it knows, oldest first; throws when it does not answer.
    std::vector<Job> Jobs() const;
    // The documents it received, oldest job first.
    std::vector<std::string> Documents() const;
    // What it wrote to standard error, for failure messages.
    std::string Log() const;

private:
    void Start();

    TempDir dir_;
    std::string formats_;
    std::string model_;
    std::uint16_t port_ = 0;
    std::unique_ptr<Process> bus_;
    std::unique_ptr<Process> printer_;
};
