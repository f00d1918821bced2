#include "ConstructorDownload.h"

#include "FileSystem.h"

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
    CWebPageProcessor processor;
    SetUpConstructorProcessor(processor, request);
    std::string page;
    if (!processor.DownloadPage(request.address, page) || stopped()) return result;
    std::string processed;
    if (!processor.Process(page, processed, kConstructorProcessFlags) || stopped()) return result;
    const CString path = request.tempFolder + name;
    std::string bytes = "\xEF\xBB\xBF";
    bytes += processed;
    if (!mq::fs::WriteFileAtomic(path.ToUtf8(), bytes, 0600)) return result;
    result.succeeded = true;
    result.path = path;
    return result;
}

}  // namespace mq::vigilets
