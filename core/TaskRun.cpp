#include "TaskRun.h"

CTaskRun::CTaskRun(CTaskListEntry& entry, const CModuleMap& modules, std::mutex& lock, CRowRepaintSink* sink)
    : m_Lock(lock), m_pEntry(&entry), m_pSink(sink), m_Items(entry.m_Items), m_Modules(modules),
      m_strPath(entry.m_strPath) {}
