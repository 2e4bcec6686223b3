// A picture from a scanner as a new document, over the SANE library: our
// device dialog, a small options dialog (mode, resolution), the frames read
// to their end and put together by TScanAssembler (model/scan_import.h),
// then an untitled document of resolution 0. Cancelling ends quietly; a
// device that fails or sends what it must not ends with a warning and no
// document. The tablet stays closed meanwhile.
#pragma once

namespace kp {

class TMainForm;

// The import; true when a document was made.
bool AcquireFromScanner(TMainForm& frame);
// The command's wrap: the tablet closed for the import and opened again on
// every path.
bool ImportFromScanner(TMainForm& frame);

}  // namespace kp
