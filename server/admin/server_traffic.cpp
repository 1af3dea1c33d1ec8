// The server window's byte count and its close: the daily and closing
// bookings of the count, the traffic report and the text-message sender the
// window holds for the web pages.
#include "engine/cursor.h"
#include "engine/sent_bytes.h"
#include "engine/socket.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "server/admin/host_info.h"
#include "server/admin/server_form.h"
#include "server/admin/server_state.h"
#include "server/admin/sms_form.h"
#include "server/admin/traffic.h"

using namespace ui;

TrafficService TServerForm::trafficService() const {
  return {installation_.trafficEndpoint, installation_.trafficUser, installation_.trafficPassword,
          installation_.hostingAddress};
}

void TServerForm::recordTraffic(bool atClose) {
  // Taken in one step: a byte sent meanwhile counts in the next booking.
  const double amount = socket_t::takeBytesWritten();
  if (!(amount > 0)) return;
  const TrafficService service = trafficService();
  const bool report = reportsTraffic(service, localIpList());
  // At close the report goes first (the Part's order); it never waits more
  // than its time limit, and its failure never stops the booking.
  if (atClose && report) reportTraffic(service, clientPort, amount);
  try {
    theDatabase.beginExclusive();
    addSentBytes(amount);
    theDatabase.commit();
  } catch (...) {
    theDatabase.rollback();
    addBytesWritten(static_cast<std::uint64_t>(amount));  // booked next time
    throw;
  }
  if (!atClose && report) reportTraffic(service, clientPort, amount);
}

void TServerForm::bookTraffic() { recordTraffic(false); }

void TServerForm::makeSmsForm() {
  std::string id, password;
  {
    dbCursor<SystemOption> options;
    if (options.selectAll() != 0) {
      id = options.current()->id;
      password = options.current()->password;
    }
  }
  if (id.empty() || password.empty()) return;
  smsForm = std::make_unique<TJovSMSForm>(this);
  smsForm->id.setText(id);
  smsForm->password.setText(password);
  smsForm->endpoint = installation_.smsEndpoint;
  smsForm->logLine = [this](const std::string& line) { postToWindow([this, line] { addLog(line); }); };
}
