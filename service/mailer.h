#ifndef TOVANEL_SERVICE_MAILER_H_
#define TOVANEL_SERVICE_MAILER_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace tovanel::sync {

// One plain-text mail to one address.
struct Mail {
  std::string to;
  std::string subject;
  std::string text;
};

// Thrown when the relay refuses or cannot be reached. The message is the
// transport's (for the operator's log) and never holds the mail's text.
class MailError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sends mail. Called from several threads at once.
class Mailer {
 public:
  virtual ~Mailer() = default;
  virtual void Send(const Mail& mail) = 0;
};

// Where the SMTP relay is and who the mail is from. `url` is smtp://host:port
// (STARTTLS when the relay offers it) or smtps://host:port; user and password
// are sent only when a user is set.
struct SmtpSettings {
  std::string url;
  std::string from;  // a bare address, used for the envelope and From
  std::string user;
  std::string password;
};

// A mailer that hands each mail to the relay through libcurl.
class SmtpMailer : public Mailer {
 public:
  explicit SmtpMailer(SmtpSettings settings) : settings_(std::move(settings)) {}
  void Send(const Mail& mail) override;

 private:
  const SmtpSettings settings_;
};

// The sign-in mail: the code, and the link `app_url#signin=<code>&email=<address>`
// that fills in the sign-in form on the device that opens it.
Mail SignInMail(std::string_view address, std::string_view code, std::string_view app_url,
                int minutes);

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_MAILER_H_
