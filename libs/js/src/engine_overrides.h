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
/* Array built-ins that walk a length charge it to the run's budget first. */
extern "C" duk_uint32_t qw_js_array_walk(duk_context *ctx, duk_uint32_t length);
#define QW_DUK_ARRAY_WALK(thr, length) qw_js_array_walk((thr), (length))
/* One match may take at most this many steps (about 0.2 s); each batch of steps is charged too. */
#define QW_DUK_REGEXP_STEPS_LIMIT 10000000L
#define QW_DUK_REGEXP_STEPS_PER_CHARGE 4096U
extern "C" void qw_js_regexp_steps(duk_context *ctx);
extern "C" void qw_js_spend_budget(duk_context *ctx);
