// Placeholder storage: a plain vector. Replaced by the block store.
#include "editor/core/line_store.h"

#include <cassert>

namespace zelkon::editor {

struct LineStore::Impl {
    std::vector<std::string> text;
    std::vector<ChangeState> states;
};

LineStore::LineStore() : impl_(new Impl) {}
LineStore::~LineStore() { delete impl_; }
LineStore::LineStore(LineStore&& o) noexcept : impl_(o.impl_) { o.impl_ = new Impl; }
LineStore& LineStore::operator=(LineStore&& o) noexcept {
    std::swap(impl_, o.impl_);
    return *this;
}
std::int64_t LineStore::count() const { return static_cast<std::int64_t>(impl_->text.size()); }
std::string_view LineStore::line(std::int64_t i) const { return impl_->text[i]; }
ChangeState LineStore::state(std::int64_t i) const { return impl_->states[i]; }
void LineStore::setState(std::int64_t i, ChangeState s) { impl_->states[i] = s; }
void LineStore::setLine(std::int64_t i, std::string_view t) { impl_->text[i] = std::string(t); }
void LineStore::insert(std::int64_t at, std::string_view t, ChangeState s) {
    impl_->text.insert(impl_->text.begin() + at, std::string(t));
    impl_->states.insert(impl_->states.begin() + at, s);
}
void LineStore::insertMany(std::int64_t at, const std::vector<std::string>& texts, ChangeState s) {
    impl_->text.insert(impl_->text.begin() + at, texts.begin(), texts.end());
    impl_->states.insert(impl_->states.begin() + at, texts.size(), s);
}
void LineStore::erase(std::int64_t at, std::int64_t n) {
    impl_->text.erase(impl_->text.begin() + at, impl_->text.begin() + at + n);
    impl_->states.erase(impl_->states.begin() + at, impl_->states.begin() + at + n);
}
void LineStore::clear() {
    impl_->text.clear();
    impl_->states.clear();
}
void LineStore::assign(std::string&& bytes, SplitRule rule) {
    clear();
    std::size_t start = 0, i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            impl_->text.emplace_back(bytes.substr(start, i - start));
            ++i;
            if (i < n) {
                char d = bytes[i];
                if ((c == '\r' && d == '\n') || (rule == SplitRule::Text && c == '\n' && d == '\r')) ++i;
            }
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n) impl_->text.emplace_back(bytes.substr(start));
    impl_->states.assign(impl_->text.size(), ChangeState::None);
}
void LineStore::forEach(std::int64_t first, std::int64_t last,
                        const std::function<void(std::int64_t, std::string_view, ChangeState)>& fn) const {
    for (std::int64_t i = first; i < last; ++i) fn(i, impl_->text[i], impl_->states[i]);
}
std::size_t LineStore::memoryUsage() const {
    std::size_t total = impl_->text.capacity() * sizeof(std::string) + impl_->states.capacity();
    for (const auto& s : impl_->text) total += s.capacity() > 15 ? s.capacity() + 1 : 0;
    return total;
}

}  // namespace zelkon::editor
