// The validator's complaints while every problem is told, held until the facts that may
// explain them were told: the loader says which complaint a more specific fact explains,
// and which problem decides.
#pragma once

#include <libxml/xmlerror.h>

#include <cstddef>

#include "load/load_context.h"
#include "validate/schema.h"

namespace qvparse {

class HeldComplaints final : public SchemaComplaints {
  public:
    explicit HeldComplaints(const LoadContext &load) : load_(load) {}

    // Held as libxml2 gives it; past the most held, told at once and never deciding.
    void complaint(const xmlNode *element, const xmlError &error) override;

    // The element of the validator's first complaint, the one behind its verdict; null when
    // it made none.
    const xmlNode *first() const { return count_ > 0 ? held_[0].element : nullptr; }

    // A keyword, number or name told about element: a complaint about it, or about an
    // element holding it, says nothing more.
    void explainedBy(const xmlNode *element);

    // Tells the complaints held, through run; the first decides unless decided is set.
    void tell(const LoadContext &run, bool decided);

  private:
    static constexpr std::size_t kMostHeld = 32;
    static constexpr std::size_t kNameSize = 96;
    static constexpr std::size_t kMessageSize = 320;
    struct Held {
        const xmlNode *element;
        int domain;
        int code;
        int int1;
        char str1[kNameSize];
        char str2[kNameSize];
        char str3[kNameSize];
        char message[kMessageSize];
        bool explained;
    };
    static void copy(const Held &held, ProblemFact &fact);

    const LoadContext &load_;
    Held held_[kMostHeld];
    std::size_t count_ = 0;
};

} // namespace qvparse
