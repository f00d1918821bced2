// The web constructor's copy of a page for picking: downloaded, processed so that every element
// carries its number (mql) and written with a byte-order mark into the constructor's temporary
// folder. Toolkit-free: it runs on a worker thread and honours the stop flag; everything it
// needs comes by value.
#pragma once

#include "CString.h"
#include "WebPageProcessor.h"

#include <atomic>
#include <cstdint>

namespace mq::vigilets {

// The processing of the copy: absolute addresses, no objects, the generator meta tags, numbered
// elements, no scripts, the body's texts wrapped.
inline constexpr int32_t kConstructorProcessFlags = 0x11D1;

struct CConstructorDownloadRequest {
    CString address;
    CString tempFolder;  // ends with "/"
    bool useProxy = false;
    CString proxyLogin;
    CString proxyPassword;
    const std::atomic<bool>* stop = nullptr;
    CWebPageProcessor::DownloadFunction download;  // empty: the real download
};

struct CConstructorDownloadResult {
    bool succeeded = false;
    CString path;  // the file written
    // Why it failed, as a run says it (the download's reason, the processing's); empty when
    // it succeeded or was stopped.
    CString reason;
    // How long each step took, in milliseconds.
    double downloadMs = 0, processMs = 0, writeMs = 0;
};

// Sets up a fresh processor for the request (proxy, generator "My Quorrel" "1.0", the page
// address as base, images kept as they are).
void SetUpConstructorProcessor(CWebPageProcessor& processor, const CConstructorDownloadRequest& request);
// Downloads, processes and writes the copy; fails when any step fails or the stop flag is set.
CConstructorDownloadResult DownloadConstructorPage(const CConstructorDownloadRequest& request);

}  // namespace mq::vigilets
