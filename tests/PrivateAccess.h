#ifndef QELT_TEST_PRIVATEACCESS_H
#define QELT_TEST_PRIVATEACCESS_H

// Reaches private members of the exported classes without changing them:
// an explicit template instantiation may name a private member, and the
// friend function it defines hands the member pointer out.
template <typename Tag, typename Tag::type Member>
struct PrivateAccess {
    friend typename Tag::type get(Tag) { return Member; }
};

#define QELT_PRIVATE_MEMBER(Tag, Class, Name, ...) \
    struct Tag {                                   \
        using type = __VA_ARGS__;                  \
        friend type get(Tag);                      \
    };                                             \
    template struct PrivateAccess<Tag, &Class::Name>

#endif
