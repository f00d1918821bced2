/*
 * Downloads a page, runs it through the web page processor with the constructor flags, and writes
 * it with a byte-order mark into the temporary folder, timing each step. SetUpConstructorProcessor
 * configures the processor before the first step, and after each step the shared stop flag is
 * checked so that the run returns early.
 */
#include "ConstructorDownload.h"

#include "FileSystem.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace mq::vigilets {

void SetUpConstructorProcessor(CWebPageProcessor& processor, const CConstructorDownloadRequest& request) {
    processor.SetProxy(request.useProxy, request.proxyLogin, request.proxyPassword);
    processor.SetGeneratorInfo(CString(u"My Quorrel"), CString(u"1.0"));
    processor.SetBaseUrl(request.address);
    processor.SetImagesFolder(WIM_KEEP, CString(u"images"));
    processor.SetStopFlag(request.stop);
    if (request.download) processor.SetDownloadFunction(request.download);
}

CConstructorDownloadResult DownloadConstructorPage(const CConstructorDownloadRequest& request) {
    CConstructorDownloadResult result;
    const CString name = CWebPageProcessor::MakeFileName(request.address);
    // An empty address or folder, or an address from which MakeFileName derives no name, returns a
    // result with succeeded false and an empty reason, before any processor is built.
    if (request.address.IsEmpty() || request.tempFolder.IsEmpty() || name.IsEmpty()) return result;
    const auto stopped = [&request] { return request.stop && request.stop->load(); };
    auto mark = std::chrono::steady_clock::now();
    // Returns the milliseconds since the previous lap, or since the start, and moves the mark, so
    // each timing field holds only its own step; downloadMs also covers the processor setup.
    const auto lap = [&mark] {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
        return ms;
    };
    CWebPageProcessor processor;
    SetUpConstructorProcessor(processor, request);
    // A step that failed says why, unless the stop flag ended it.
    const auto failed = [&] {
        // When the stop flag is set, reason stays empty, so callers can tell a stop from a
        // failure.
        if (!stopped()) result.reason = processor.m_strLastErrorText;
        return result;
    };
    std::string page;
    if (!processor.DownloadPage(request.address, page) || stopped()) return failed();
    result.downloadMs = lap();
    std::string processed;
    if (!processor.Process(page, processed, kConstructorProcessFlags) || stopped()) return failed();
    result.processMs = lap();
    const CString path = request.tempFolder + name;
    // The UTF-8 byte-order mark goes before the processed text.
    std::string bytes = "\xEF\xBB\xBF";
    bytes += processed;
    // Cleared so that a nonzero errno after a failed write comes from the write; when it stays
    // zero, the message ends at "could not be written." with no system error text.
    errno = 0;
    if (!mq::fs::WriteFileAtomic(path.ToUtf8(), bytes, 0600)) {
        const int error = errno;
        result.reason = CString::FromUtf8(path.ToUtf8() + " could not be written" +
                                          (error ? std::string(": ") + std::strerror(error) : std::string()) + ".");
        return result;
    }
    result.writeMs = lap();
    result.succeeded = true;
    result.path = path;
    return result;
}

}  // namespace mq::vigilets
