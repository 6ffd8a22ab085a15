/*
 * Turns the program's English texts into Arabic by looking them up in a fixed table, and fills
 * "{}" placeholders with values. The English text is itself the key, so a text without a row still
 * shows, in English. One process-wide flag says whether Arabic is active; it starts off and is
 * read on each lookup, so the language has to be set before the first texts are built. Choosing a
 * language and activating it are separate steps: pick_language only returns a code, which takes
 * effect once it is passed to set_active_language.
 */
#include "i18n.h"

#include <algorithm>
#include <atomic>

#include <QLocale>
#include <QStringList>

namespace yorv::app {
namespace {

// The only mutable state here. It is atomic so that texts can be translated on one thread while
// another sets the language. Relaxed order is enough for that, because the flag announces no other
// data: the table is a compile-time constant and is complete before any thread can read it.
std::atomic<bool> g_arabic{false};

// clang-format off
constexpr TranslationRow kTable[] = {
    {"Queued", "في الانتظار"},
    {"Connecting…", "جارٍ الاتصال…"},
    {"Downloading", "جارٍ التحميل"},
    {"Assembling…", "جارٍ التجميع…"},
    {"Paused", "متوقف مؤقتًا"},
    {"Complete", "مكتمل"},
    {"Error", "خطأ"},
    {"Merging…", "جارٍ الدمج…"},
    {"{}/{} parts", "{}/{} أجزاء"},
    {"{}: video + audio", "{}: فيديو + صوت"},
    {"{}: stream", "{}: بث"},
    {"{}: BitTorrent", "{}: بت تورنت"},
    {"Receiving data…", "جارٍ استقبال البيانات…"},
    {"Joining the parts…", "جارٍ ضم الأجزاء…"},
    {"Unknown", "غير معروف"},
    {"Yes", "نعم"},
    {"No", "لا"},
    {"Finished", "انتهى"},
    {"Waiting", "في الانتظار"},
    {"{} downloading  ·  {}/s", "{} قيد التحميل  ·  {}/s"},
    {"Ready  ·  {} files in the list", "جاهز  ·  {} ملفات في القائمة"},
    {"Speed limiter: on ({} KB/s)", "محدد السرعة: مفعّل ({} ك.ب/ث)"},
    {"Speed limiter: off", "محدد السرعة: متوقف"},
    {"Compressed", "مضغوطة"},
    {"Documents", "مستندات"},
    {"Music", "موسيقى"},
    {"Programs", "برامج"},
    {"Video", "فيديو"},
    {"Images", "صور"},
    {"General", "عام"},
    {"Paste a link and press Check", "الصق رابطًا واضغط فحص"},
    {"Unknown size", "حجم غير معروف"},
    {"+ audio", "+ صوت"},
    {"Video + audio, joined after download", "فيديو + صوت، يُدمجان بعد التحميل"},
    {"Video stream (HLS)", "بث فيديو (HLS)"},
    {"BitTorrent / Magnet", "بت تورنت / مغناطيسي"},
    {"Resume supported", "الاستئناف مدعوم"},
    {"No resume support", "لا يدعم الاستئناف"},
    {"This address is already in the download list.", "هذا العنوان موجود بالفعل في قائمة التحميلات."},
    {"Could not open the file: {}", "تعذّر فتح الملف: {}"},
    {"Could not open the folder: {}", "تعذّر فتح المجلد: {}"},
    {"This address opens a web page, not a file. The link may have expired or need a login.",
     "هذا العنوان يفتح صفحة ويب وليس ملفًا. ربما انتهت صلاحية الرابط أو يحتاج إلى تسجيل الدخول."},
    {"Please enter a valid http:// or https:// address", "يرجى إدخال عنوان http://\u200e أو https://\u200e صالح"},
    {"Yorv Download is already running.", "برنامج Yorv Download يعمل بالفعل."},
    {"Error details copied to the clipboard.", "نُسخت تفاصيل الخطأ إلى الحافظة."},
    {"Please enter a valid URL, magnet link, or .torrent file path",
     "يرجى إدخال عنوان صالح أو رابط مغناطيسي أو مسار ملف ‎.torrent"},
    {"Add torrent file…", "إضافة ملف تورنت…"},
    {"Torrent", "تورنت"},
    {"Torrent…", "تورنت…"},
    {"Seeding", "جارٍ المشاركة"},
    {"No backup error was reported.", "لم يُبلَّغ عن أي خطأ في النسخة الاحتياطية."},
    {"Could not start Yorv Download:\n\n{}", "تعذّر تشغيل Yorv Download:\n\n{}"},
    {"Access denied", "تم رفض الوصول"},
    {"The server denied access", "رفض الخادم الوصول"},
    {"Check the link, sign-in or access permissions, then retry.",
     "تحقق من الرابط أو تسجيل الدخول أو صلاحيات الوصول، ثم أعد المحاولة."},
    {"Not found", "غير موجود"},
    {"The file was not found", "لم يُعثر على الملف"},
    {"Check that the address is current and points to a file, then retry.",
     "تأكد أن العنوان حديث ويشير إلى ملف، ثم أعد المحاولة."},
    {"Rate limited", "تم تقييد الطلبات"},
    {"The server is temporarily limiting requests", "الخادم يقيّد الطلبات مؤقتًا"},
    {"Wait a little before retrying, or use a different download address.",
     "انتظر قليلًا قبل إعادة المحاولة، أو استخدم عنوان تحميل آخر."},
    {"Server error", "خطأ في الخادم"},
    {"The server reported an error", "أبلغ الخادم عن خطأ"},
    {"The server may be temporarily unavailable. Retry in a little while.",
     "قد يكون الخادم غير متاح مؤقتًا. أعد المحاولة بعد قليل."},
    {"HTTP error", "خطأ HTTP"},
    {"The server rejected the request", "رفض الخادم الطلب"},
    {"Check the address and request permissions, then retry.", "تحقق من العنوان وصلاحيات الطلب، ثم أعد المحاولة."},
    {"Disk full", "القرص ممتلئ"},
    {"The destination disk is full", "قرص الوجهة ممتلئ"},
    {"Free disk space or choose another save location, then retry.",
     "حرّر مساحة على القرص أو اختر مكان حفظ آخر، ثم أعد المحاولة."},
    {"No write access", "لا توجد صلاحية كتابة"},
    {"The app cannot write to the destination", "لا يستطيع البرنامج الكتابة في الوجهة"},
    {"Check folder permissions or choose another save location, then retry.",
     "تحقق من صلاحيات المجلد أو اختر مكان حفظ آخر، ثم أعد المحاولة."},
    {"Network error", "خطأ في الشبكة"},
    {"The network connection failed", "فشل الاتصال بالشبكة"},
    {"Check your internet connection and try again.", "تحقق من اتصالك بالإنترنت وحاول مرة أخرى."},
    {"Data damaged", "البيانات تالفة"},
    {"The saved download data may be damaged", "قد تكون بيانات التحميل المحفوظة تالفة"},
    {"Keep the existing files. Retry only after checking the download details or restoring a validated backup.",
     "احتفظ بالملفات الموجودة. لا تُعد المحاولة إلا بعد التحقق من تفاصيل التحميل أو استعادة نسخة احتياطية موثوقة."},
    {"Download failed", "فشل التحميل"},
    {"The download failed", "فشل التحميل"},
    {"Review the error details, then retry or copy them for support.",
     "راجع تفاصيل الخطأ، ثم أعد المحاولة أو انسخها لفريق الدعم."},
    {"Download list recovery", "استعادة قائمة التحميلات"},
    {"Primary list: {}\nBackup: {}\nPreserved corrupt file: {}\nPrimary error: {}\nBackup error: {}",
     "القائمة الأساسية: {}\nالنسخة الاحتياطية: {}\nالملف التالف المحفوظ: {}\nخطأ القائمة الأساسية: {}\nخطأ النسخة الاحتياطية: {}"},
    {"The primary download list could not be read, but a validated backup is available.\n\n{}\n\nRestore it now? "
     "This requires your confirmation. The existing primary file will be preserved as the corrupt copy; it will "
     "not be overwritten silently.",
     "تعذّرت قراءة قائمة التحميلات الأساسية، لكن تتوفر نسخة احتياطية موثوقة.\n\n{}\n\nهل تريد استعادتها الآن؟ "
     "يتطلب ذلك تأكيدك. سيُحفظ الملف الأساسي الحالي بوصفه النسخة التالفة، ولن يُستبدل دون علمك."},
    {"Could not restore the validated download-list backup.\n\n{}\n\n{}",
     "تعذّرت استعادة النسخة الاحتياطية الموثوقة لقائمة التحميلات.\n\n{}\n\n{}"},
    {"The backup restore was attempted, but the app still could not load the download list.\n\n{}\n\n{}",
     "جرت محاولة استعادة النسخة الاحتياطية، لكن البرنامج ما زال عاجزًا عن تحميل قائمة التحميلات.\n\n{}\n\n{}"},
    {"Could not start Yorv Download because the saved download list is damaged.\n\n{}",
     "تعذّر تشغيل Yorv Download لأن قائمة التحميلات المحفوظة تالفة.\n\n{}"},
    {"Remove every finished download from the list?\n(The files stay on the disk.)",
     "هل تريد إزالة كل التحميلات المكتملة من القائمة؟\n(تبقى الملفات على القرص.)"},
    {"A short message about Yorv Download was copied to the clipboard.\nPaste it in a chat or an e-mail to a "
     "friend.",
     "نُسخت رسالة قصيرة عن Yorv Download إلى الحافظة.\nالصقها في محادثة أو رسالة بريد إلكتروني إلى صديق."},
    {"Yorv Download {}\n\nThe video downloader (yt-dlp) is up to date.\n\n{}",
     "Yorv Download {}\n\nأداة تحميل الفيديو (yt-dlp) محدّثة.\n\n{}"},
    {"Could not update yt-dlp:\n\n{}", "تعذّر تحديث yt-dlp:\n\n{}"},
    {"Download these {} files again from the beginning?", "هل تريد تحميل هذه الملفات ({}) من جديد من البداية؟"},
    {"Download “{}” again from the beginning?", "هل تريد تحميل «{}» من جديد من البداية؟"},
    {"No valid http:// or https:// links", "لا توجد روابط http://\u200e أو https://\u200e صالحة"},
    {"The address must start with http:// or https://", "يجب أن يبدأ العنوان بـ http://\u200e أو https://\u200e"},
    {"Put a * in the address where the number goes", "ضع * في العنوان مكان الرقم"},
    {"From must be a letter", "يجب أن تكون قيمة «من» حرفًا"},
    {"To must be a letter", "يجب أن تكون قيمة «إلى» حرفًا"},
    {"From must come before To", "يجب أن تأتي «من» قبل «إلى»"},
    {"From must be a number", "يجب أن تكون قيمة «من» رقمًا"},
    {"To must be a number", "يجب أن تكون قيمة «إلى» رقمًا"},
    {"From must be smaller than To", "يجب أن تكون «من» أصغر من «إلى»"},
    {"That's more than 10000 files", "هذا أكثر من 10000 ملف"},
    {"{} files\n\nFirst:  {}", "{} ملفات\n\nالأول:  {}"},
    {"\nSecond:  {}", "\nالثاني:  {}"},
    {"\nLast:  {}", "\nالأخير:  {}"},
    {"Could not change where it is saved: {}", "تعذّر تغيير مكان الحفظ: {}"},
    {"Could not move the file:\n\n{}", "تعذّر نقل الملف:\n\n{}"},
    {"SHA-256 of {}:\n\n{}\n\n(copied to the clipboard)", "SHA-256 للملف {}:\n\n{}\n\n(نُسخ إلى الحافظة)"},
    {"Could not read the file: {}", "تعذّرت قراءة الملف: {}"},
    {"Delete downloads", "حذف التحميلات"},
    {"Delete download", "حذف التحميل"},
    {"Remove these {} downloads from the download list?\n\nOnly the list entries are removed: the downloaded files "
     "stay on your computer.\n(Parts of unfinished downloads are cleaned up.)",
     "هل تريد إزالة هذه التحميلات ({}) من قائمة التحميلات؟\n\nتُزال عناصر القائمة فقط: تبقى الملفات المحمّلة على "
     "حاسوبك.\n(تُنظَّف أجزاء التحميلات غير المكتملة.)"},
    {"Remove “{}” from the download list?\n\nOnly the list entry is removed: the file stays on your computer.",
     "هل تريد إزالة «{}» من قائمة التحميلات؟\n\nيُزال عنصر القائمة فقط: يبقى الملف على حاسوبك."},
    {"Delete these {} downloads from the list and their files from your computer?\n\nThis cannot be undone.\n(Parts "
     "of unfinished downloads are cleaned up too.)",
     "هل تريد حذف هذه التحميلات ({}) من القائمة وحذف ملفاتها من حاسوبك؟\n\nلا يمكن التراجع عن ذلك.\n(تُنظَّف "
     "أجزاء التحميلات غير المكتملة أيضًا.)"},
    {"Delete “{}” from the download list and delete the file from your computer?\n\nThis cannot be undone.",
     "هل تريد حذف «{}» من قائمة التحميلات وحذف الملف من حاسوبك؟\n\nلا يمكن التراجع عن ذلك."},
    {"Delete the unfinished download “{}”?\nThe partly downloaded data will be removed.",
     "هل تريد حذف التحميل غير المكتمل «{}»؟\nستُحذف البيانات المحمّلة جزئيًا."},
    {"The download limit of {} MB every {} hours was reached, so the downloads were stopped.\nThey continue by "
     "themselves when the limit allows it again (Options > Connection).",
     "بُلغ حد التحميل البالغ {} م.ب كل {} ساعات، لذا أُوقفت التحميلات.\nستُستأنف من تلقاء نفسها عندما يسمح الحد "
     "بذلك مجددًا (الخيارات > الاتصال)."},
    {"Give the category a name", "اكتب اسماً للتصنيف"},
    {"A category with this name already exists", "يوجد تصنيف بهذا الاسم بالفعل"},
    {"This category comes with Yorv Download and can't be deleted (you can change its file types in Properties).",
     "هذه الفئة مضمّنة في Yorv Download ولا يمكن حذفها (يمكنك تغيير أنواع ملفاتها من الخصائص)."},
    {"Delete the category “{}”?\nIts files stay where they are and move to their file type's category.",
     "هل تريد حذف الفئة «{}»؟\nتبقى ملفاتها في مكانها وتنتقل إلى فئة نوع ملفها."},
    {"Found: {}", "تم العثور: {}"},
    {"Not found", "غير موجود"},
    {"The file was downloaded successfully", "نُزّل الملف بنجاح"},
    {"{} file  ·  {}", "ملف {}  ·  {}"},
    {"Tip {} of {}", "النصيحة {} من {}"},
    {"Could not save the list: {}", "تعذّر حفظ القائمة: {}"},
    {"No download addresses were found in this file.", "لم يُعثر على عناوين تحميل في هذا الملف."},
    {"{} download(s) were added to the main download queue.\nStart them with Start Queue, or one by one with Resume.",
     "أُضيف {} تحميل إلى قائمة الانتظار الرئيسية.\nابدأها بزر بدء قائمة الانتظار، أو واحدًا تلو الآخر بزر الاستئناف."},
    {"shut down the computer", "إيقاف تشغيل الحاسوب"},
    {"hibernate the computer", "إسبات الحاسوب"},
    {"put the computer to sleep", "وضع الحاسوب في وضع السكون"},
    {"Type the address of the start page (http:// or https://)", "اكتب عنوان صفحة البداية (http://\u200e أو https://\u200e)"},
    {"Starting…", "جارٍ البدء…"},
    {"Check the files you want first", "حدّد الملفات التي تريدها أولًا"},
    {"{} file(s) checked", "حُدّد {} ملف"},
    {"{} file(s) added to the queue", "أُضيف {} ملف إلى قائمة الانتظار"},
    {"{} of {} pages explored  ·  {} files found", "استُكشفت {} من {} صفحات  ·  عُثر على {} ملفات"},
    {"  ·  done", "  ·  تم"},
    {"Give the queue a name", "أعطِ قائمة الانتظار اسمًا"},
    {"The start time must look like 02:30", "يجب أن يكون وقت البدء بصيغة 02:30"},
    {"The stop time must look like 08:00", "يجب أن يكون وقت الإيقاف بصيغة 08:00"},
    {"The date must look like 2026-12-31", "يجب أن يكون التاريخ بصيغة \u200e2026-12-31"},
    {"Could not create the queue: {}", "تعذّر إنشاء قائمة الانتظار: {}"},
    {"The main download queue can't be deleted.", "لا يمكن حذف قائمة التحميل الرئيسية."},
    {"Delete the queue “{}”?\nIts files move to the main download queue.",
     "هل تريد حذف قائمة الانتظار «{}»؟\nتنتقل ملفاتها إلى قائمة التحميل الرئيسية."},
    {"Downloaded in the current period: {}", "المحمّل في الفترة الحالية: {}"},
    {"When the limit is reached the downloads stop, and go on by themselves later.",
     "عند بلوغ الحد تتوقف التحميلات، ثم تستأنف من تلقاء نفسها لاحقًا."},
    {"Choose a download folder (Save To)", "اختر مجلد التحميل (الحفظ في)"},
    {"Type the proxy address (Proxy / Server)", "اكتب عنوان الوكيل (الوكيل / الخادم)"},
    {"The remembered category folders were cleared.", "مُسحت مجلدات الفئات المحفوظة."},
    {"Type the server, e.g. example.com", "اكتب الخادم، مثل example.com"},
    {"Type the site and the user name", "اكتب الموقع واسم المستخدم"},
    {"Could not save: {}", "تعذّر الحفظ: {}"},
    {"Restart Yorv Download to use the new port. Set the same port in the browser extension.",
     "أعد تشغيل Yorv Download لاستخدام المنفذ الجديد. واضبط المنفذ نفسه في إضافة المتصفح."},
    {"Paste the playlist address (https://…/playlist?list=…)", "الصق عنوان قائمة التشغيل (https://…/playlist?list=…\u200e)"},
    {"Getting the list of videos… (a few seconds)", "جارٍ جلب قائمة الفيديوهات… (بضع ثوانٍ)"},
    {"No videos were found at this address.", "لم يُعثر على فيديوهات في هذا العنوان."},
    {"Could not get the list: {}", "تعذّر جلب القائمة: {}"},
    {"Check the videos you want first", "حدّد الفيديوهات التي تريدها أولًا"},
    {"Choose where to save the videos", "اختر مكان حفظ الفيديوهات"},
    {"{} of {} videos checked", "حُدّد {} من {} فيديوهات"},
    {"{} videos", "{} فيديوهات"},
    {"Click to add", "انقر للإضافة"},
    {"Yorv Download – download manager", "Yorv Download – مدير التحميلات"},
    {"Click to add from the store", "انقر للإضافة من المتجر"},
    {"{} is not installed on this computer.", "{} غير مثبّت على هذا الحاسوب."},
    {"{} opened the store page: click \"Add\" / \"Get\" there.",
     "فتح {} صفحة المتجر: انقر هناك على \"Add\" / \"Get\"."},
    {"Could not start the update:\n\n{}", "تعذّر بدء التحديث:\n\n{}"},
    {"An update check or download is already in progress.", "هناك فحص أو تحميل للتحديث قيد التنفيذ بالفعل."},
    {"Could not check for updates:\n\n{}", "تعذّر التحقق من التحديثات:\n\n{}"},
    {"Yorv Download update", "تحديث Yorv Download"},
    {"Version {} is available.\n\nWould you like to update now?", "الإصدار {} متاح.\n\nهل تريد التحديث الآن؟"},
    {"Downloading update {}…", "جارٍ تحميل التحديث {}…"},
    {"Yorv Download is up to date (version {}).", "Yorv Download محدّث (الإصدار {})."},
    {"Version {} is available. This copy was not installed with the setup, so it cannot update itself.",
     "الإصدار {} متاح. لم تُثبَّت هذه النسخة ببرنامج الإعداد، لذا لا يمكنها تحديث نفسها."},
    {"Could not get the update:\n\n{}", "تعذّر الحصول على التحديث:\n\n{}"},
    {"Version {} has been downloaded and verified. It will be installed when you close Yorv Download.\n\nRestart "
     "Yorv Download now to install it?",
     "نُزّل الإصدار {} وتم التحقق منه. سيُثبَّت عند إغلاق Yorv Download.\n\nهل تريد إعادة تشغيل Yorv Download "
     "الآن لتثبيته؟"},
    {"The update did not pass the security check and was deleted.", "لم يجتز التحديث فحص الأمان وحُذف."},
    {"The extension folder was not found next to OxelDownload.exe. Install Yorv Download again.",
     "لم يُعثر على مجلد الإضافة بجوار OxelDownload.exe. ثبّت Yorv Download من جديد."},
    {"Firefox opened its add-ons debugging page.\n1. Click \"Load Temporary Add-on…\".\n2. Paste the folder path "
     "(Ctrl+V, it is already copied) and open the file \"manifest.json\" in it.\n\nFirefox removes add-ons loaded "
     "this way when it closes. To keep it for good the extension must be signed by Mozilla (free) – ask for the "
     "signed version.",
     "فتح Firefox صفحة تصحيح الإضافات.\n1. انقر \"Load Temporary Add-on…\".\n2. الصق مسار المجلد (Ctrl+V، فهو "
     "منسوخ بالفعل) وافتح الملف \"manifest.json\" داخله.\n\nيزيل Firefox الإضافات المحمّلة بهذه الطريقة عند "
     "إغلاقه. لإبقائها دائمًا يجب أن توقّع Mozilla الإضافة (مجانًا) – اطلب النسخة الموقّعة."},
    {"{} opened its extensions page.\n1. Turn on \"Developer mode\" (a switch on that page).\n2. Click \"Load "
     "unpacked\".\n3. Paste the folder path (Ctrl+V – it is already copied) and click \"Select folder\".\n\nThat's "
     "all: the Yorv Download icon appears next to the address bar. You do this only once.",
     "فتح {} صفحة الإضافات.\n1. فعّل \"Developer mode\" (مفتاح في تلك الصفحة).\n2. انقر \"Load unpacked\".\n3. "
     "الصق مسار المجلد (Ctrl+V – فهو منسوخ بالفعل) وانقر \"Select folder\".\n\nهذا كل شيء: تظهر أيقونة Yorv "
     "Download بجوار شريط العنوان. تفعل ذلك مرة واحدة فقط."},
    {"Copy a download link anywhere (Ctrl+C) and Yorv Download offers to download it.",
     "انسخ رابط تحميل من أي مكان (Ctrl+C) وسيعرض عليك Yorv Download تحميله."},
    {"Play a video on a web page and click \"Download this video\" above it to choose the quality.",
     "شغّل فيديو في صفحة ويب وانقر \"تحميل هذا الفيديو\" فوقه لاختيار الجودة."},
    {"Right click a web page in Chrome or Edge and choose \"Download all links with Yorv Download\" to pick files "
     "from the page.",
     "انقر بزر الفأرة الأيمن على صفحة ويب في Chrome أو Edge واختر \"تحميل كل الروابط باستخدام Yorv Download\" "
     "لاختيار ملفات من الصفحة."},
    {"Every download uses up to 32 connections. If a server is slow with many, add it to Options > Connection > "
     "Exceptions.",
     "يستخدم كل تحميل حتى 32 اتصالًا. إذا كان خادم ما بطيئًا مع اتصالات كثيرة، فأضفه إلى الخيارات > الاتصال > "
     "الاستثناءات."},
    {"Make a queue (Queues > New queue) and set \"1 file at the same time\" to download files one after another.",
     "أنشئ قائمة انتظار (قوائم الانتظار > قائمة جديدة) واضبط \"ملف واحد في الوقت نفسه\" لتحميل الملفات واحدًا "
     "تلو الآخر."},
    {"The Scheduler can start a queue at night and shut down the computer when everything is finished.",
     "يستطيع المجدول بدء قائمة انتظار ليلًا وإيقاف تشغيل الحاسوب عند انتهاء كل شيء."},
    {"Downloads > When all downloads finish lets you shut down, sleep or hibernate the computer after the last file.",
     "التحميلات > عند انتهاء كل التحميلات يتيح لك إيقاف تشغيل الحاسوب أو تنويمه أو إسباته بعد آخر ملف."},
    {"The speed limiter on the toolbar keeps your internet usable for other things while downloading.",
     "محدد السرعة في شريط الأدوات يُبقي الإنترنت صالحًا لأمور أخرى أثناء التحميل."},
    {"Add Batch > \"Address with a pattern\" downloads img001.jpg … img100.jpg from one address with a *.",
     "إضافة دفعة > \"عنوان بنمط\" يحمّل img001.jpg … img100.jpg من عنوان واحد يحتوي على *."},
    {"An old link expired? Right click the download > \"Refresh download address\" and continue from where it "
     "stopped.",
     "انتهت صلاحية رابط قديم؟ انقر بزر الفأرة الأيمن على التحميل > \"تحديث عنوان التحميل\" وتابع من حيث توقف."},
    {"Right click a category in the sidebar > Properties to change its file types and its own folder.",
     "انقر بزر الفأرة الأيمن على فئة في الشريط الجانبي > الخصائص لتغيير أنواع ملفاتها ومجلدها الخاص."},
    {"View > Columns shows more columns, like Date Added, Save To and Referer.",
     "عرض > الأعمدة يُظهر أعمدة أكثر، مثل تاريخ الإضافة والحفظ في والمُحيل."},
    {"Tasks > Run site grabber collects every image, video or archive of a web site.",
     "المهام > تشغيل جامع المواقع يجمع كل صورة أو فيديو أو أرشيف في موقع ويب."},
    {"Hold Alt while clicking a link in the browser to let the browser download it by itself.",
     "اضغط Alt مع النقر على رابط في المتصفح ليتولى المتصفح تحميله بنفسه."},
    {"Restore Yorv Download", "استعادة Yorv Download"},
    {"Add new download…", "إضافة تحميل جديد…"},
    {"Resume all downloads", "استئناف كل التحميلات"},
    {"Stop all downloads", "إيقاف كل التحميلات"},
    {"Speed Limiter", "محدد السرعة"},
    {"Scheduler…", "المجدول…"},
    {"Options…", "الخيارات…"},
    {"About", "حول البرنامج"},
    {"Exit", "خروج"},
    {"{} peers · ↑{}/s · {} uploaded", "{} نظراء · ↑{}/ث · {} مرفوعة"},
    {"Importing the download list: {} of {} addresses", "استيراد قائمة التحميلات: {} من {} عنوانًا"},
    {"The settings could not be saved:\n\n{}", "تعذّر حفظ الإعدادات:\n\n{}"},
    {"The download list is missing, but a validated backup is available.\n\n{}\n\nRestore it now? This requires "
     "your confirmation.",
     "قائمة التحميلات مفقودة، لكن تتوفر نسخة احتياطية سليمة.\n\n{}\n\nهل تريد استعادتها الآن؟ يتطلب ذلك تأكيدك."},
    {"Could not start Yorv Download because the saved download list is missing and its backup was not "
     "restored.\n\n{}\n\nTo start with an empty list, remove the backup {} first.",
     "تعذّر تشغيل Yorv Download لأن قائمة التحميلات المحفوظة مفقودة ولم تُستعد نسختها الاحتياطية.\n\n{}\n\nلتبدأ "
     "بقائمة فارغة، احذف النسخة الاحتياطية {} أولًا."},
    {"Could not open the download folder:\n\n{}", "تعذّر فتح مجلد التحميل:\n\n{}"},
    {"the folder does not exist", "المجلد غير موجود"},
    {"Yorv Download is already running but did not answer in time. The item was passed to it and may still be "
     "added.",
     "برنامج Yorv Download يعمل بالفعل لكنه لم يستجب في الوقت المحدد. سُلّم إليه العنصر وقد تتم إضافته بعد قليل."},
    {"Yorv Download is already running but did not answer in time.",
     "برنامج Yorv Download يعمل بالفعل لكنه لم يستجب في الوقت المحدد."},
    {"The secret key file {} is missing, so stored passwords and cookies can't be read. They are kept as they "
     "are stored; put the key file back to use them.",
     "ملف المفتاح السري {} مفقود، لذا لا يمكن قراءة كلمات المرور وملفات تعريف الارتباط المخزنة. ستبقى كما "
     "خُزّنت؛ أعد ملف المفتاح لاستخدامها."},
    {"The secret key file {} is damaged, so stored passwords and cookies can't be read and new ones can't be "
     "stored. The stored ones are kept as they are; put a good copy of the key file back, or remove the damaged "
     "one to start a new key.",
     "ملف المفتاح السري {} تالف، لذا لا يمكن قراءة كلمات المرور وملفات تعريف الارتباط المخزنة ولا تخزين "
     "غيرها. ستبقى المخزنة كما هي؛ أعد نسخة سليمة من ملف المفتاح، أو احذف الملف التالف لبدء مفتاح جديد."},
    {"Some stored passwords and cookies were sealed with another secret key than {} and can't be read. They are "
     "kept as they are stored.",
     "بعض كلمات المرور وملفات تعريف الارتباط المخزنة مختومة بمفتاح سري غير {} ولا يمكن قراءتها. ستبقى كما "
     "خُزّنت."},
    {"The secret key file {} can't be read ({}), so stored passwords and cookies can't be read. They are kept "
     "as they are stored.",
     "تتعذّر قراءة ملف المفتاح السري {} ({})، لذا لا يمكن قراءة كلمات المرور وملفات تعريف الارتباط المخزنة. "
     "ستبقى كما خُزّنت."},
    {"The secret key file {} can't be used ({}), so new passwords and cookies can't be stored.",
     "يتعذّر استخدام ملف المفتاح السري {} ({})، لذا لا يمكن تخزين كلمات مرور أو ملفات تعريف ارتباط جديدة."},
    {"Type the folder and file name to save as in \"Save As\"",
     "اكتب المجلد واسم الملف للحفظ في \"حفظ باسم\""},
    {"{} could not be started.", "تعذّر تشغيل {}."},
    {"The extension folder was not found next to OxelDownload. Install Yorv Download again.",
     "لم يُعثر على مجلد الإضافة بجوار OxelDownload. ثبّت Yorv Download من جديد."},
    {"OK", "موافق"},
    {"Cancel", "إلغاء"},
    {"Could not copy the error details:\n\n{}", "تعذّر نسخ تفاصيل الخطأ:\n\n{}"},
    {"The category no longer exists", "لم يعد هذا التصنيف موجوداً"},
    {"{} ({} bytes)", "{} ({} بايت)"},
    {"Could not change whether Yorv Download starts when you log in.",
     "تعذّر تغيير تشغيل Yorv Download عند تسجيل الدخول."},
    {"Sounds", "الأصوات"},
    {"  ·  stopped at {} files, further files were left out", "  ·  توقف عند {} ملف، وتُركت الملفات الأخرى"},
    {"type a file name", "اكتب اسم ملف"},
    {"type a file name, or the full path starting with /", "اكتب اسم ملف، أو المسار الكامل بدءًا من /"},
    {"These addresses are too long to add together: make the address shorter or the range smaller",
     "هذه العناوين أطول من أن تُضاف معاً: اجعل العنوان أقصر أو المدى أصغر"},
};
// clang-format on

} // namespace

// The span points at the static table, so it stays valid for the whole run and the caller owns
// nothing. When adding or changing a row, keep the "{}" marks of the Arabic text in the same order
// as in the English one. Values are filled in by position, so a translation that swaps two marks
// would swap the values shown. The English side must match the text passed to tr byte for byte,
// including line breaks, double spaces and the "…" character.
std::span<const TranslationRow> translation_table() {
  return kTable;
}

// Only the exact code "ar" turns Arabic on; any other text, "AR" and "ar-EG" included, turns it
// off. That fits pick_language, which reduces such tags to plain "ar" or "en" first. A change
// affects later lookups only: strings already returned by tr are copies and keep their language
// until the caller builds them again.
void set_active_language(std::string_view code) {
  g_arabic.store(code == "ar", std::memory_order_relaxed);
}

bool arabic_active() {
  return g_arabic.load(std::memory_order_relaxed);
}

// Returns a new string in every case, so the result does not depend on how long the argument
// lives. A template has to be looked up before its values are put in: "Found: {}" has a row, while
// "Found: 5" has none and would come back in English.
std::string tr(std::string_view text) {
  // English needs no search, as the key is already the text to show. A text that lacks a row
  // therefore looks right in English and stands out only when Arabic is active.
  if (!arabic_active())
    return std::string(text);
  // A plain scan from the top, so a text without a row costs a walk through the whole table. If an
  // English text stands in two rows, the first one is used and the later one is never reached; one
  // English wording can therefore have only one Arabic meaning.
  for (const auto &row : kTable) {
    // Sizes are in bytes, and comparing them first skips most rows without looking at their
    // letters. Equal size alone proves nothing: "Connecting…" is 13 bytes because "…" takes three,
    // and the same word with three ASCII dots is 13 bytes too, yet it is a different key and finds
    // no row.
    if (row.english.size() == text.size() && row.english == text)
      return std::string(row.arabic);
  }
  return std::string(text);
}

// Translates the template, then walks it from left to right and replaces each "{}" with the next
// value. In English, "{}/{} parts" with "3" and "8" goes like this: "3" is written and "/{} parts"
// remains; then "/" and "8" are written and " parts" remains, which is added at the end to give
// "3/8 parts". Values arrive as finished strings, so rounding, units and digit grouping are up to
// the caller.
std::string tr_fmt_values(std::string_view tmpl, std::span<const std::string> values) {
  // This string must stay alive as long as the loop runs, because rest is only a view into it.
  // Making the view straight from the result of tr would leave it pointing at a destroyed
  // temporary.
  const std::string translated = tr(tmpl);
  const bool arabic = g_arabic.load();
  std::string_view rest = translated;
  std::string out;
  // Only a starting size: the values and direction marks come on top, and the string grows by
  // itself when they don't fit.
  out.reserve(translated.size());
  std::size_t next = 0;
  // Each round removes at least the two bytes of one "{}" from rest, so the loop ends. Only the
  // template is searched, never the output, so a value that itself contains "{}", such as a file
  // name, is written as it is and does not use up the next value.
  for (;;) {
    const auto at = rest.find("{}");
    if (at == std::string_view::npos)
      break;
    out.append(rest.substr(0, at));
    std::size_t unit = 0;
    // With fewer values than marks, the extra marks vanish and the text around them stays: "Tip {}
    // of {}" with only "4" becomes "Tip 4 of ". Values beyond the last mark are ignored. Neither
    // case is reported, so the caller has to pass as many values as the template has marks.
    if (next < values.size()) {
      // In a right-to-left text a value with letters (a size, a path, an address) keeps its own direction:
      // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE. Plain figures need none.
      const std::string &value = values[next++];
      // Only Arabic output gets direction marks, so English results hold just the template and the
      // values. "45%", "02:30" and "2026-12-31" consist of the listed characters and stay bare.
      // "1.2 MB" has letters and "3/8" has a slash, so both are wrapped. Bytes of non-ASCII
      // characters are not in the list either, which means an Arabic or accented name is wrapped
      // too. An empty value passes the test and gets no marks.
      const bool isolate = arabic && !std::all_of(value.begin(), value.end(), [](char c) {
                             return (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == ',' || c == ':' ||
                                    c == '%' || c == '-';
                           });
      // A unit written right after the value ("{}/s") belongs to the same run; a second value ("{}/{}")
      // does not.
      const std::string_view after = rest.substr(at + 2);
      // Finds how many bytes after the mark belong to the value. For "{}/s" with "1.2 MB" the text
      // after the mark is "/s", so unit becomes 2 and "1.2 MB/s" is wrapped as one run. For
      // "{}/{}" the character after the slash is "{", so unit stays 0 and the slash is left as
      // ordinary text. The size test comes first because after[1] must exist. The scan may stop
      // only at ASCII characters, which never occur inside a multi-byte UTF-8 character, so an
      // Arabic unit such as "/ث" is taken whole.
      if (isolate && after.size() > 1 && after[0] == '/' && after[1] != '{' && after[1] != ' ')
        while (unit < after.size() && after[unit] != ' ' && after[unit] != '\n' && after[unit] != '{')
          ++unit;
      // This mark and the one after the unit must come in pairs under the same condition. An
      // isolate that is not closed reaches to the end of its paragraph and would change the order
      // of all the text behind it.
      if (isolate)
        out.append("\u2068");
      out.append(value);
      // When the value is not wrapped, unit is 0 and this adds nothing; a "/s" then stays in rest
      // and is copied later with the ordinary text.
      out.append(rest.substr(at + 2, unit));
      if (isolate)
        out.append("\u2069");
    }
    // Steps over the mark and over the unit already written above. Leaving unit out of the sum
    // would print the unit twice, as in "1.2 MB/s/s".
    rest.remove_prefix(at + 2 + unit);
  }
  // What follows the last mark, or the whole text when the template has no mark at all.
  out.append(rest);
  return out;
}

// A setting of exactly "ar" or "en" wins over the system. Any other value means "follow the
// system", so an unknown or misspelled setting is not an error. The system list is passed in,
// which lets the choice be made without asking the real system. The result is one of two string
// literals: it is never null, stays valid for the whole run and must not be freed.
const char *pick_language(std::string_view setting, std::span<const std::string> system_languages) {
  if (setting == "ar")
    return "ar";
  if (setting == "en")
    return "en";
  // Checked before front() is called, which is undefined on an empty span. With nothing known
  // about the system, English is used.
  if (system_languages.empty())
    return "en";
  // Only the first, most preferred language counts. A list of "en-US" and "ar-EG" gives English,
  // although Arabic is in it; the reverse order gives Arabic. The entry is copied because the list
  // is read-only and the letters are changed below.
  std::string first = system_languages.front();
  // Lowers ASCII letters by hand, so the result does not depend on the C locale. "AR-EG" and
  // "ar_EG" then both pass the test that follows.
  for (auto &c : first) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  // Compares just the first two letters, so the region and script parts of a tag don't matter:
  // "ar", "ar-EG" and "ar-Arab-EG" all give "ar". An entry shorter than two letters gives "en".
  return first.size() >= 2 && first.compare(0, 2, "ar") == 0 ? "ar" : "en";
}

// The same choice, made with the languages of the running system. All the rules stay in the other
// overload; this one only collects its input, and it does so even when the setting alone decides.
const char *pick_language(std::string_view setting) {
  std::vector<std::string> langs;
  // uiLanguages returns its list by value, so the loop keeps that list alive although the QLocale
  // object it came from is gone once the loop starts. The order must be kept while copying, since
  // the first entry decides.
  for (const auto &l : QLocale::system().uiLanguages())
    langs.push_back(l.toStdString());
  // Passing two arguments selects the overload above, with the vector turned into a span for the
  // length of the call. The returned pointer does not refer to langs, so it stays good after the
  // vector is destroyed.
  return pick_language(setting, langs);
}

} // namespace yorv::app
