// The codes of the enumerations that vigilet files and the vigilet list store as texts (the
// texts and their conversions are in TaskTypes.h).
#pragma once

enum TaskType : int {
    TASK_TYPE_NONE = 0,
    TASK_TYPE_GLOBAL_PARAMETERS = 1,
    TASK_TYPE_DOWNLOAD_WEB_PAGE = 2,
    TASK_TYPE_KEYWORDS_ANALYSIS_GROUP = 3,
    TASK_TYPE_SAVING_SNAPSHOT = 4,
    TASK_TYPE_ADDING_TO_PROTOCOL = 5,
    TASK_TYPE_SHOW_ALERT_WINDOW = 6,
    TASK_TYPE_GROUP = 7,
    TASK_TYPE_ERROR_GROUP = 8,
    TASK_TYPE_PLAY_SOUND = 9,
    TASK_TYPE_SAVE_SNAPSHOT = 10,
    TASK_TYPE_TERMINATE_VIGILET = 11,
    TASK_TYPE_CONTEXT_ANALYSIS_GROUP = 12,
};

// A vigilet list entry's run state.
enum VigiletState : int {
    VIGILET_STATE_NONE = 0,     // idle
    VIGILET_STATE_WAITING = 1,  // queued for a worker slot
    VIGILET_STATE_RUNNING = 2,
    VIGILET_STATE_STOPPING = 3,  // a stop is under way
    VIGILET_STATE_DISABLED = 4,
};

// The outcome of a vigilet's last run (shares one numbering with the states).
enum LastRunStatus : int {
    LAST_RUN_NONE = 5,
    LAST_RUN_SUCCESS = 6,
    LAST_RUN_ERROR = 7,
    LAST_RUN_WARNING = 8,
};

enum VigiletPriority : int {
    PRIORITY_LOW = 0,
    PRIORITY_NORMAL = 1,
    PRIORITY_HIGH = 2,
    PRIORITY_AT_ONCE = 3,
};

enum ErrorProcessing : int {
    ERROR_PROCESSING_UNKNOWN = -1,
    ERROR_PROCESSING_RUN_NEXT = 0,
    ERROR_PROCESSING_STOP = 1,
};

// The "Repeat period" of a vigilet.
enum ScheduleType : int {
    SCHEDULE_NONE = 0,
    SCHEDULE_EACH_HOUR = 1,
    SCHEDULE_EVERY_DAY = 2,
    SCHEDULE_EVERY_WEEK = 3,
    SCHEDULE_EVERY_MONTH = 4,
    SCHEDULE_EVERY_YEAR = 5,
    SCHEDULE_EVEN_DAYS = 6,
    SCHEDULE_ODD_DAYS = 7,
    SCHEDULE_WORKDAYS = 8,
    SCHEDULE_HOLIDAYS = 9,
    SCHEDULE_EVERY_MONDAY = 10,
    SCHEDULE_EVERY_TUESDAY = 11,
    SCHEDULE_EVERY_WEDNESDAY = 12,
    SCHEDULE_EVERY_THURSDAY = 13,
    SCHEDULE_EVERY_FRIDAY = 14,
    SCHEDULE_EVERY_SATURDAY = 15,
    SCHEDULE_EVERY_SUNDAY = 16,
    SCHEDULE_EACH_10_MINUTES = 17,
    SCHEDULE_EACH_20_MINUTES = 18,
    SCHEDULE_EACH_30_MINUTES = 19,
    SCHEDULE_ONCE_ONLY = 20,
};
