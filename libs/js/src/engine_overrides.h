/* Added by the Quirewell build to the packaged engine configuration. */
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) qw_js_budget_spent(udata)
#undef DUK_USE_CALLSTACK_LIMIT
#define DUK_USE_CALLSTACK_LIMIT qw_js_callstack_limit(thr->heap->heap_udata)
#define DUK_USE_CPP_EXCEPTIONS
extern "C" int qw_js_budget_spent(void *udata);
extern "C" unsigned long qw_js_callstack_limit(void *udata);
/* Every call counts toward the recursion limit, tail calls included. */
#undef DUK_USE_TAILCALL
