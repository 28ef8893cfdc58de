/*
 * Chooses the print dialog or a receipt printer from the store's device settings and carries the
 * job out. For a receipt printer, the settings are read and the bytes built before the work is
 * queued, so the worker uses only its own copies. The answer comes back through a callback that
 * first checks that this object still exists, then shows a toast or an alert and calls the
 * caller's callback.
 */
#include "ui/printing/pages/device_printer.h"

#include "ui/runtime/console.h"

namespace vendrika::printing {

void DevicePrinter::showFailure(const std::string& reason) {
  runtime::AlertOptions alert;
  alert.header = "Printing failed";
  alert.message = reason;
  alert.buttons.push_back({"okay", "cancel", {}});
  store_.corvane.presentAlert(std::move(alert));
}

void DevicePrinter::print(PrintJob job, std::function<void(PrintOutcome)> done) {
  const PrintPath where = path();
  if (where == PrintPath::dialog) {
    // The dialog path finishes at once: done runs before print returns, and sent means only that
    // the dialog was asked for.
    store_.session().print(job.html, "Print");
    done({true, true});
    return;
  }
  const Json& printer = chosenPrinter(store_.storeOfflineSettings, where);
  if (printer.is_null()) {
    runtime::AlertOptions alert;
    alert.message = where == PrintPath::bluetooth ? "select the bluetooth printer first"
                                                  : "enter the network printer's address first";
    alert.buttons.push_back({"okay", "cancel", {}});
    store_.corvane.presentAlert(std::move(alert));
    done({});
    return;
  }
  AppServices& services = store_.services();
  std::shared_ptr<PrinterLink> link = where == PrintPath::bluetooth ? services.printers.bluetooth : services.printers.network;
  if (!link) {
    showFailure("This server has no link to receipt printers");
    done({});
    return;
  }
  // Id and name are copied because the callback needs them later, when the settings may have
  // changed. A printer without a name is shown by its id.
  const std::string printerId = text(printer, "id");
  const std::string printerName = text(printer, "name").empty() ? printerId : text(printer, "name");
  std::string bytes = job.escPos(paperColumns(store_.storeOfflineSettings));
  std::weak_ptr<bool> alive = alive_;
  services.printerPool().run<bool>(
      store_.workOwner(), runtime::WorkKind::Long,
      [link, printerId, bytes = std::move(bytes)] {
        // The captured shared pointer keeps the link in existence during the send. An exception
        // from it arrives in the callback as result.error().
        link->send(printerId, bytes);
        return true;
      },
      [this, alive, printerId, printerName, done = std::move(done)](runtime::WorkResult<bool> result) {
        // Must come before any use of this; when the object is gone, neither the toast nor done
        // happens.
        if (!alive.lock()) return;
        if (result.ok()) {
          store_.corvane.presentToast({"Success " + printerName, "", "top", 2000, "success"});
          done({true, false});
          return;
        }
        std::string reason = "The printer could not be reached";
        try {
          std::rethrow_exception(result.error());
        } catch (const std::exception& e) {
          reason = e.what();
        } catch (...) {
        }
        // The console line names the printer id; the alert shows the reason alone.
        runtime::consoleLine("printing", "printer " + printerId + ": " + reason);
        showFailure(reason);
        done({});
      });
}

void DevicePrinter::printWithNote(PrintJob job) {
  // Through the dialog the note stays until the dialog is up, a few seconds; for a receipt
  // printer until the printer took the job (at the latest after 20 s).
  const bool dialog = path() == PrintPath::dialog;
  const int note = store_.corvane.presentLoading({"printing...", dialog ? 4000 : 20000, ""});
  print(std::move(job), [this, note, dialog](PrintOutcome) {
    // On the dialog path this callback runs inside print, so dismissing here would remove the note
    // at once; its 4000 ms limit ends it instead.
    if (!dialog) store_.corvane.dismissLoading(note);
  });
}

void DevicePrinter::listBluetoothPrinters(std::function<void(std::vector<PrinterDevice>, std::string error)> done) {
  std::shared_ptr<PrinterLink> link = store_.services().printers.bluetooth;
  if (!link) {
    // A server with no Bluetooth link answers like one with no paired printers: an empty list and
    // no error.
    done({}, "");
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  store_.services().printerPool().run<std::vector<PrinterDevice>>(
      store_.workOwner(), runtime::WorkKind::Long,
      [link] { return link->listPrinters(); },
      [alive, done = std::move(done)](runtime::WorkResult<std::vector<PrinterDevice>> result) {
        if (!alive.lock()) return;
        if (result.ok()) {
          done(std::move(result.value()), "");
          return;
        }
        try {
          std::rethrow_exception(result.error());
        } catch (const std::exception& e) {
          done({}, e.what());
        } catch (...) {
          // Callers tell failure from an empty list by the error text, so it must not be empty.
          done({}, "unknown error");
        }
      });
}

}  // namespace vendrika::printing
