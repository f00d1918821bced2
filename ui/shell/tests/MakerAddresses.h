// A maker with every address, as a build that has them would set them (the program has none).
#pragma once

#include "LookAndLinks.h"

inline mq::shell::CWebLinkAddresses MakerAddresses() {
    mq::shell::CWebLinkAddresses maker;
    maker.home = u"https://maker.example/";
    maker.blog = u"https://maker.example/blog/";
    maker.onlineHelp = u"https://maker.example/blog/online-help/";
    maker.contact = u"https://maker.example/contact.shtml";
    maker.templates = u"https://templates.maker.example/";
    maker.updates = u"https://maker.example/updates.shtml";
    maker.supportMail = u"mailto:support@maker.example";
    maker.programDescription = u"https://maker.example/pad.xml";
    return maker;
}
