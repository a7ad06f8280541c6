// The shared-file step's hands for tvpack check: counts read for real,
// writes and deletions recorded, files judged by the dry remover.
#include "run/dry/DrySharedFiles.h"

#include "res/resource.h"
#include "run/AnsiPath.h"
#include "run/dry/CheckWords.h"
#include "tvblock/Digits.h"

namespace tvpack {

namespace {

// Answers the shared-file step so that it goes through its decisions while counts and files stay
// as they are. The hands note in the object's fields what the step does with one line; the next
// ReadCount, or Finish after the last line, turns the notes into words. The hands reach the object
// through this pointer, set only while it lives, and DeleteFile also needs the dry remover to be
// alive.
DrySharedFiles* active = nullptr;

}  // namespace

const SharedFileHands DrySharedFiles::kHands = {ReadCount, WriteCount, DeleteCount, Ask, Unregister, DeleteFile};

DrySharedFiles::DrySharedFiles(DryRemoval& removal, const ByteBuffer& failures)
    : removal_(removal), refused_(failures)
{
    active = this;
}

DrySharedFiles::~DrySharedFiles()
{
    active = nullptr;
}

void DrySharedFiles::Word()
{
    if (taken_) {
        const char* outcome = "kept";
        std::string detail = "count ";
        detail += count_.state == CountRead ? Decimal(count_.value, 0) : std::string("none");
        // Looked at before the written count, so a line with both recorded is told as deleted.
        if (deleted_) {
            outcome = OutcomeOf(fileError_);
            detail += " -> deleted; an interactive run asks first";
            if (IsLeft(fileError_)) {
                detail += "; ";
                detail += why_;
            }
        } else if (written_) {
            outcome = "lowered";
            // A count of 2 written back as 1 reads "count 2 -> 1".
            detail += " -> ";
            detail += Decimal(writtenCount_, 0);
        } else if (count_.state == CountUnreadable) {
            detail = "count unreadable, so in use: value and file left as they are";
        } else {
            detail += " kept as it is";
        }
        lines_.push_back(ElementLine(outcome, path_, detail));
        // Cleared so that another call, such as a second Finish, does not add the line again.
        taken_ = false;
    }
    // Here path_ is still the line worded above, whose own entry in the failure list is thereby
    // not taken for a refused one.
    for (const std::string& line : refused_.Look(path_))
        lines_.push_back(ElementLine("left", line, RefusalWords(line)));
}

const std::vector<std::string>& DrySharedFiles::Finish()
{
    Word();
    return lines_;
}

// Every line that the step takes up has its count read first.
SharedCount DrySharedFiles::ReadCount(HKEY key, const char* path)
{
    DrySharedFiles& dry = *active;
    // Words the line before while its notes are still there; the assignments below overwrite them.
    dry.Word();
    dry.taken_ = true;
    dry.path_ = path;
    dry.count_ = ReadSharedCount(key, path);
    dry.written_ = false;
    dry.deleted_ = false;
    dry.fileError_ = ERROR_SUCCESS;
    return dry.count_;
}

LONG DrySharedFiles::WriteCount(HKEY, const char*, DWORD count)
{
    active->written_ = true;
    active->writtenCount_ = count;
    return ERROR_SUCCESS;
}

LONG WINAPI DrySharedFiles::DeleteCount(HKEY, LPCSTR)
{
    active->deleted_ = true;
    return ERROR_SUCCESS;
}

INT_PTR DrySharedFiles::Ask(HINSTANCE, HWND, const char*)
{
    return IDC_SHARED_YES;
}

UnregisterResult DrySharedFiles::Unregister(const OwnPath&, const char*)
{
    UnregisterResult result = {Unregistered, 0};
    return result;
}

// As the files step would delete it, so that a later line finds it gone.
DWORD DrySharedFiles::DeleteFile(const char* path)
{
    DrySharedFiles& dry = *active;
    dry.fileError_ = DryRemoval::WouldDeleteFile(path);
    // Every way through WouldDeleteFile ends by recording an outcome, so the last one belongs to
    // this path.
    dry.why_ = dry.removal_.Outcomes().back().why;
    return dry.fileError_;
}

}  // namespace tvpack
