/*
 * Performs one blocking HTTPS GET with a new libcurl handle and gathers the answer in memory.
 * Fetch keeps a Transfer on its stack and gives its address to both callbacks: Write appends the
 * body and holds it to the size cap, Progress polls the stop flag. Both run inside
 * curl_easy_perform on the calling thread, and their refusals come back as a CURLcode that Fetch
 * turns into an UpdateError.
 */
#include "updater/fetch.h"

#include <curl/curl.h>

#include <memory>

#include "updater/manifest.h"

namespace tovanel::shell {
namespace {

struct Transfer {
  const FetchOptions* options;
  std::string body;
  bool too_large = false;
};

size_t Write(char* data, size_t, size_t size, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  // Counts the bytes that really arrive, so the cap holds even when the server announces no
  // length. A body of exactly max_bytes passes; with the default of 0, the first byte is refused.
  if (transfer->body.size() + size > transfer->options->max_bytes) {
    transfer->too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  transfer->body.append(data, size);
  return size;
}

int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<Transfer*>(context);
  // A nonzero answer makes libcurl abort the transfer, which Fetch reports as an UpdateError.
  return transfer->options->stop != nullptr && transfer->options->stop->load() ? 1 : 0;
}

struct EasyClose {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListClose {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

void FetchInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }

FetchResult Fetch(std::string_view url, const FetchOptions& options) {
  std::unique_ptr<CURL, EasyClose> curl(curl_easy_init());
  if (!curl) throw UpdateError("the HTTP client could not start");
  Transfer transfer{&options, {}, false};
  const std::string address(url);
  const std::string accept = "Accept: " + options.accept;
  std::unique_ptr<curl_slist, ListClose> headers(curl_slist_append(nullptr, accept.c_str()));
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Tovanel-updater");
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // libcurl calls Progress only when this is 0; without it the stop flag would go unread.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  const CURLcode code = curl_easy_perform(c);
  // Must come before the general check: when Write refuses data, the code is only a write error,
  // and too_large holds the real cause.
  if (code == CURLE_FILESIZE_EXCEEDED || transfer.too_large) {
    throw UpdateError(address + " is larger than " + std::to_string(options.max_bytes) + " bytes");
  }
  if (code != CURLE_OK) throw UpdateError(address + ": " + (*error ? error : curl_easy_strerror(code)));
  FetchResult result;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  result.body = std::move(transfer.body);
  return result;
}

}  // namespace tovanel::shell
