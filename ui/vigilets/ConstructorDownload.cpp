#include "ConstructorDownload.h"

#include "FileSystem.h"

#include <chrono>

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
    if (request.address.IsEmpty() || request.tempFolder.IsEmpty() || name.IsEmpty()) return result;
    const auto stopped = [&request] { return request.stop && request.stop->load(); };
    auto mark = std::chrono::steady_clock::now();
    const auto lap = [&mark] {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
        return ms;
    };
    CWebPageProcessor processor;
    SetUpConstructorProcessor(processor, request);
    std::string page;
    if (!processor.DownloadPage(request.address, page) || stopped()) return result;
    result.downloadMs = lap();
    std::string processed;
    if (!processor.Process(page, processed, kConstructorProcessFlags) || stopped()) return result;
    result.processMs = lap();
    const CString path = request.tempFolder + name;
    std::string bytes = "\xEF\xBB\xBF";
    bytes += processed;
    if (!mq::fs::WriteFileAtomic(path.ToUtf8(), bytes, 0600)) return result;
    result.writeMs = lap();
    result.succeeded = true;
    result.path = path;
    return result;
}

}  // namespace mq::vigilets
