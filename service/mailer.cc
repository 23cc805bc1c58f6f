/*
 * Composes the sign-in mail and delivers mails to an SMTP relay through libcurl. Send builds the
 * whole message in memory, and libcurl pulls it piece by piece through ReadPayload while
 * curl_easy_perform runs. Each call has its own handle and buffers and only reads settings_, so
 * threads can send at once. The program calls curl_global_init before the first Send.
 */
#include "mailer.h"

#include <curl/curl.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "address.h"
#include "secrets.h"

namespace tovanel::sync {
namespace {

std::string DateHeader() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the caller's struct, where gmtime would share one between threads. The literal
  // +0000 below is right because the time is UTC.
  gmtime_r(&now, &utc);
  char out[64];
  std::strftime(out, sizeof out, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return out;
}

// The part of the message not yet sent. It is a view, so the string behind it must outlive the
// transfer.
struct Reader {
  std::string_view rest;
};

std::size_t ReadPayload(char* out, std::size_t size, std::size_t count, void* user) {
  auto* reader = static_cast<Reader*>(user);
  // libcurl offers room for size * count bytes. Once `rest` is empty this gives 0, which tells
  // libcurl the message is complete.
  std::size_t n = std::min(size * count, reader->rest.size());
  std::memcpy(out, reader->rest.data(), n);
  reader->rest.remove_prefix(n);
  return n;
}

}  // namespace

void SmtpMailer::Send(const Mail& mail) {
  // Without an "@", find gives npos, adding 1 wraps to 0, and the whole `from` becomes the domain.
  std::string domain = settings_.from.substr(settings_.from.find('@') + 1);
  std::string message = "Date: " + DateHeader() + "\r\n" + "From: Tovanel <" + settings_.from +
                        ">\r\n" + "To: <" + mail.to + ">\r\n" + "Subject: " + mail.subject +
                        "\r\n" + "Message-ID: <" + NewId() + "@" + domain + ">\r\n" +
                        "MIME-Version: 1.0\r\n" +
                        "Content-Type: text/plain; charset=utf-8\r\n"
                        "Content-Transfer-Encoding: 8bit\r\n\r\n";
  // Lines end in CRLF on the wire.
  for (char c : mail.text) {
    // Expects bare '\n' in the text, as SignInMail writes it.
    if (c == '\n') message += '\r';
    message += c;
  }

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw MailError("mail: libcurl could not start");
  std::string from = "<" + settings_.from + ">";
  std::string to = "<" + mail.to + ">";
  curl_slist* recipients = curl_slist_append(nullptr, to.c_str());
  // libcurl keeps a pointer to the recipient list, not a copy, so the list must live until the
  // transfer ends. `hold` frees it on the throwing path too.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> hold(recipients,
                                                                   curl_slist_free_all);
  Reader reader{message};
  // Starts empty so that the failure branch can tell whether libcurl wrote a detailed message, and
  // otherwise use the general one for the code.
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadPayload);
  curl_easy_setopt(c, CURLOPT_READDATA, &reader);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
  // Bounds the whole transfer, connecting included, so a stalled relay holds the calling thread
  // for about 30 seconds at most.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  // Keeps libcurl from using signals for timeouts, which does not work with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  if (!settings_.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    throw MailError(std::string("mail: ") + (error[0] ? error : curl_easy_strerror(rc)));
  }
}

Mail SignInMail(std::string_view address, std::string_view code, std::string_view app_url,
                int minutes) {
  std::string link = std::string(app_url) + "#signin=" + std::string(code) +
                     "&email=" + PercentEncode(address);
  Mail mail;
  mail.to = std::string(address);
  mail.subject = "Your Tovanel sign-in code";
  mail.text = "Your sign-in code is " + std::string(code) + ".\n\n" +
              "Type it into Tovanel within " + std::to_string(minutes) +
              " minutes. It works once.\n\n" +
              "Or open this link on the device you are signing in on:\n" + link + "\n\n" +
              "If you did not ask to sign in, you can ignore this mail. Nobody can sign in "
              "without the code.\n";
  return mail;
}

}  // namespace tovanel::sync
