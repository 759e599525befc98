/*
 * Turns the end of an installation run into a stored record. RecordResult maps the outcome to the
 * stored word, while LeaveRecord copies the plan, result and message into a record head, looks for
 * an earlier record of the same name and hands both, with the recording, to WriteRunRecord. A
 * RecordError on the way is noted and goes no further, so it cannot change how the run itself
 * ended.
 */
#include "install/run_record.h"

#include <QDateTime>

#include <optional>

#include "lifecycle/record.h"
#include "platform/prefix/machine.h"
#include "resources/strings/lifecycle.h"
#include "support/helpers.h"
#include "support/version.h"

namespace tvk {

std::string_view RecordResult(const RunOutcome& outcome) {
  switch (outcome.result) {
    case RunResult::Installed: return outcome.cutShort.empty() ? "installed" : "aborted";
    case RunResult::Cancelled: return "cancelled";
    case RunResult::Failed: return "failed";
    case RunResult::Aborted: return "aborted";
  }
  // Reached only when `result` holds none of the four values above, since each case returns.
  return "failed";
}

void LeaveRecord(const InstallPlan& plan, RunContext& ctx, const platform::ChangeRecording& recording,
                 std::string_view result, std::string_view message, const std::vector<std::string>& cutShort) {
  // With nothing recorded, leaving here keeps an earlier record of the same name as it was.
  if (!ctx.leavesRecord() || recording.size() == 0) return;
  platform::Machine& machine = platform::Machine::Current();
  lifecycle::InstallationRecord record;
  record.programVersion = TVK_PRODUCT_RELEASE;
  record.name = plan.release.ShortcutName();
  lifecycle::RecordedPlan& p = record.plan;
  p.environment = plan.release.Environment();
  p.environmentName = std::string(plan.release.Name());
  p.release = plan.release.ReleaseName();
  p.cadFolder = StoredFolder(plan.cadFolder);
  p.targetFolder = plan.ProductFolder();
  p.owner = plan.owner;
  p.reinstallAll = plan.reinstallAll;
  p.toolkit = plan.toolkit;
  p.extender = plan.extender;
  p.vozeRureru = plan.vozeRureru;
  p.rad2Evo = plan.rad2Evo;
  p.dudodiz = plan.dudodiz;
  record.result = std::string(result);
  record.message = std::string(message);
  record.cutShort = cutShort;
  const QDateTime now = QDateTime::currentDateTime();
  // A plain local QDateTime prints without its offset; converting it first gives a text that ends
  // like 10:00:00.000+02:00, so the moment stays unambiguous.
  record.writtenAt = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
  // The changes are written as the journal is read, never held whole; an
  // earlier record of the same name is read whole for the merge.
  std::optional<lifecycle::InstallationRecord> earlier;
  try {
    earlier = lifecycle::ReadRecord(machine, record.name);
  } catch (const lifecycle::RecordError& e) {
    // A damaged earlier record is replaced by this run's own.
    ctx.Note(e.what());
  }
  try {
    // `earlier` is empty when there was no record and also when it could not be read; the null
    // pointer then means that nothing is folded in.
    lifecycle::WriteRunRecord(machine, record, recording, earlier ? &*earlier : nullptr);
  } catch (const lifecycle::RecordError& e) {
    ctx.Note(e.what());
  }
}

}  // namespace tvk
