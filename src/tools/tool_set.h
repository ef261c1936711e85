// orvex-tool set: the kinds of object it edits. Each kind is a subject over its editor's model,
// so the command line applies the very rules of the editor window; a new kind adds a subject.
#pragma once

#include "engine/editing/patch_model.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/roland.h"
#include "tool_sheets.h"

#include <memory>
#include <optional>
#include <string>

namespace orvex::tool {

// One parameter as the subject resolved it. `section` and `name` are as show --tsv prints them
// for this object; the numbers mean what the subject says.
struct SetParamRef {
    std::string section;
    std::string name;
    bool isName = false;
    int grid = 0, row = 0, member = 0;
};

class SetSubject {
public:
    virtual ~SetSubject() = default;

    // What the command's messages call one object ("patch").
    virtual std::string KindName() const = 0;
    // The sections, for a usage message ("Common, EFX, Tone 1..4").
    virtual std::string SectionList() const = 0;

    // Takes one object in the JV-2080 layout. `part` (0-15) edits it as that part's object of
    // the temporary performance, -1 as itself. Returns the values that were out of range and
    // corrected, or nothing with `error` set.
    virtual std::optional<int> Load(ByteView image, int part, std::string& error) = 0;
    // The object a fresh editor of this kind would start from, for --temp --dry-run.
    virtual Bytes PlainImage() const = 0;
    // The request for the instrument's temporary object (of `part`, -1 for none) and the length
    // of its answer.
    virtual Bytes TempRequest(int part) const = 0;
    virtual std::size_t TempLength() const = 0;

    virtual std::optional<SetParamRef> Find(const std::string& section,
                                            const std::string& name) const = 0;
    virtual ValueRange Range(const SetParamRef& p) const = 0;
    virtual int Value(const SetParamRef& p) const = 0;
    virtual std::string Text(const SetParamRef& p, int value) const = 0;
    // The trimmed name, shown as UTF-8.
    virtual std::string NameText() const = 0;

    // The edits, through the editor's model; each returns what a linked editor sends.
    virtual Bytes SetValue(const SetParamRef& p, int value) = 0;
    virtual Bytes SetName(const std::string& latin1) = 0;

    // The edited object with its own addresses, every message re-framed.
    virtual Bytes FramedImage() const = 0;

    // The dump area of one object (AreaPatch, AreaPerformance): the objects of a file of
    // another model are written in the JV-2080 layout.
    virtual int Area() const = 0;
    // Re-frames an untouched object of the file in the JV-2080 layout, keeping its addresses.
    virtual void Frame(Bytes& image) const = 0;
    // Whether --temp takes --part (the patch of a part of the temporary performance).
    virtual bool TakesPart() const { return false; }
};

// The subject for the objects of a file, or for --temp KIND ("patch", "performance"); nothing
// for a kind that set does not edit yet.
std::unique_ptr<SetSubject> MakeSetSubject(ObjectKind kind, const SysExHeader& header,
                                           const WaveCards& cards);
std::unique_ptr<SetSubject> MakeTempSubject(const std::string& kind, const SysExHeader& header,
                                            const WaveCards& cards);

std::unique_ptr<SetSubject> MakePatchSetSubject(const SysExHeader& header, const WaveCards& cards);
std::unique_ptr<SetSubject> MakePerformanceSetSubject(const SysExHeader& header,
                                                      const WaveCards& cards);

} // namespace orvex::tool
