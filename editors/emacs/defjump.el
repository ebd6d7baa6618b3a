;;; defjump.el --- jump to C function definitions indexed by mkxref  -*- lexical-binding: t -*-

;;; Commentary:

;; M-x defjump asks for a function-name pattern (defjump's wildcards; the
;; symbol at point by default) and runs `defjump -l PATTERN'.  A single
;; match is visited at once; several are listed in the buffer *defjump*,
;; where RET visits one and M-g n / M-g p (next-error, previous-error) move
;; through them.
;;
;; The xref backend `defjump-xref-backend' serves M-. (xref-find-definitions),
;; M-, (xref-pop-marker-stack, xref-go-back from Emacs 29 on) and C-M-.
;; (xref-find-apropos: names that hold the text typed, or that match it when
;; it holds one of defjump's wildcards * ? [) in every buffer that has a
;; funcs.txt in its directory or above; it finds no references.
;;
;; Both run defjump in the current buffer's directory, which looks for
;; funcs.txt there and in its parents, and land on the function's name: of
;; the entry's line and the ten lines above it, nearest first, the first on
;; which the name stands as the name of a definition (a whole word, then
;; blanks and TABs, then `(' or the line's end), in the buffer when the file
;; is visited, else in the file.
;;
;; Every file is visited by its true name, quoted with "/:" so that no file
;; name handler acts on it: a name from an index that came from elsewhere
;; cannot make Emacs reach a remote host ("/ssh:host:..."), and the first save
;; goes to the local file that was opened.  defjump itself refuses names that
;; are no local regular files; the file is checked again when it is visited.
;;
;; After a .c or .h file is saved, `mkxref -u' brings its section of the
;; index up to date in the background, when the nearest funcs.txt at or above
;; the file's directory has a section for it (`defjump-update-on-save' turns
;; this off); an index larger than 64 MiB is not read.
;;
;; Put this in your init file:
;;   (require 'defjump)
;;   (add-hook 'xref-backend-functions #'defjump-xref-backend)

;;; Code:

(require 'cl-lib)
(require 'seq)
(require 'subr-x)
(require 'xref)

(defgroup defjump nil
  "Jump to C function definitions through the index of mkxref."
  :group 'tools)

(defcustom defjump-program "defjump"
  "The defjump program, found in `exec-path' unless it holds a directory."
  :type 'string)

(defcustom defjump-mkxref-program "mkxref"
  "The mkxref program, found in `exec-path' unless it holds a directory."
  :type 'string)

(defcustom defjump-update-on-save t
  "Whether saving a .c or .h file brings its section of the index up to date.
The update is `mkxref -u NAME', run in the background in the file's
directory, when the nearest funcs.txt at or above that directory has a
section for the file."
  :type 'boolean)

(defconst defjump--lines-above 10
  "How many lines above an entry's line its name is looked for.")

(defconst defjump--file-limit (* 16 1024 1024)
  "How much of a file that is not visited is read for its landing line.")

(defconst defjump--index-limit (* 64 1024 1024)
  "The largest index read to decide whether a saved file has a section in it.
It is three times the Linux kernel's; a larger one is not read (a funcs.txt
from elsewhere could be of any size), and no update runs.")

(defun defjump--run (pattern)
  "Run defjump -l on PATTERN in `default-directory'.
Return (LINES . MESSAGES): its list lines and what it wrote on standard
error; signal its message when it failed."
  (let ((errors (make-temp-file "defjump")))
    (unwind-protect
        (with-temp-buffer
          (let* ((status (call-process defjump-program nil (list t errors) nil
                                       "-l" pattern))
                 (messages (with-temp-buffer
                             (insert-file-contents errors)
                             (string-trim (buffer-string)))))
            (unless (eq status 0)
              (user-error "%s" (if (string-empty-p messages)
                                   (format "defjump: exit status %s" status)
                                 messages)))
            (cons (split-string (buffer-string) "\n" t) messages)))
      (delete-file errors))))

(defun defjump--item (line directory)
  "The match that LINE of the list names, defjump having run in DIRECTORY.
It is (FILE LINE-NUMBER NAME DIRECTORY), or nil for a line of another form."
  (when (string-match "\\`\\(.+\\):\\(-?[0-9]+\\):\\([A-Za-z0-9_]+\\)\\'" line)
    (list (match-string 1 line) (string-to-number (match-string 2 line))
          (match-string 3 line) directory)))

(defun defjump--matches (pattern)
  "The matches of PATTERN in the index, from the current buffer's directory.
Return (ITEMS . MESSAGES): the items of `defjump--item' and what defjump
wrote on standard error beside them; signal its message when it failed."
  (when (file-remote-p default-directory)
    (user-error "defjump: %s is no local directory" default-directory))
  (let ((directory (file-name-unquote default-directory))
        (result (defjump--run pattern)))
    (cons (delq nil (mapcar (lambda (line) (defjump--item line directory)) (car result)))
          (cdr result))))

(defun defjump--literal (word)
  "WORD as a defjump pattern that matches only itself."
  (replace-regexp-in-string "[\\*?[]" "\\\\\\&" word t))

;; Visiting a match.

(defun defjump--true-name (item)
  "The name under which the file of ITEM is visited.
It is the file's name from the true name of the directory defjump ran in,
quoted with \"/:\" so that no file name handler acts on it."
  (concat "/:" (expand-file-name (nth 0 item) (file-truename (nth 3 item)))))

(defun defjump--target (item)
  "The name under which the file of ITEM is visited, once it is checked.
A file that is no regular file is refused."
  (let ((name (defjump--true-name item)))
    (unless (file-regular-p name)
      (user-error "defjump: %s: no such file" (nth 0 item)))
    name))

(defun defjump--name-column (line name)
  "Where NAME stands on LINE, a string, as the name of a definition, or nil.
That is as a whole word (no letter, digit or `_' on either side), followed
by blanks and TABs, then `(' or the line's end (one CR in front of the end
allowed)."
  (let ((case-fold-search nil))
    (when (string-match (concat "\\(?:\\`\\|[^A-Za-z0-9_]\\)\\(" (regexp-quote name)
                                "\\)[ \t]*\\(?:(\\|\r?\\'\\)")
                        line)
      (match-beginning 1))))

(defun defjump--landing-place (name entry-line)
  "The landing place of NAME for an entry at ENTRY-LINE, in the current buffer.
Of the lines ENTRY-LINE, ENTRY-LINE - 1, ..., ENTRY-LINE - 10, nearest
first, the first on which NAME stands as the name of a definition; it is
\(LINE . COLUMN), the column counted from 0, or nil for none."
  (unless (or (string-empty-p name) (< entry-line 1))
    (save-excursion
      (save-restriction
        (widen)
        (let* ((line (min entry-line (line-number-at-pos (point-max))))
               (lowest (max 1 (- entry-line defjump--lines-above)))
               (place nil))
          (goto-char (point-min))
          (forward-line (1- line))
          (while (and (not place) (>= line lowest))
            (let ((column (defjump--name-column
                           (buffer-substring-no-properties (line-beginning-position)
                                                           (line-end-position))
                           name)))
              (if column
                  (setq place (cons line column))
                (setq line (1- line))
                (forward-line -1))))
          place)))))

(defun defjump--landing-line (item)
  "The line on which a jump to ITEM lands.
It is the landing place's line in the buffer of the file when the file is
visited, else in the file; the entry's line when there is none (line 1 for
an entry without a line)."
  (let* ((name (defjump--target item))
         (buffer (find-buffer-visiting name))
         (place (if buffer
                    (with-current-buffer buffer
                      (defjump--landing-place (nth 2 item) (nth 1 item)))
                  (with-temp-buffer
                    (set-buffer-multibyte nil)
                    (insert-file-contents-literally name nil 0 defjump--file-limit)
                    (defjump--landing-place (nth 2 item) (nth 1 item))))))
    (if place (car place) (max 1 (nth 1 item)))))

(defun defjump--go-to-landing (line function)
  "Move point to LINE, on the name FUNCTION when it stands there."
  (widen)
  (goto-char (point-min))
  (forward-line (1- line))
  (let ((column (defjump--name-column
                 (buffer-substring-no-properties (point) (line-end-position)) function)))
    (when column
      (forward-char column))))

(defun defjump--visit (item &optional other-window)
  "Visit the definition that ITEM names, in another window if OTHER-WINDOW."
  (let* ((line (defjump--landing-line item))
         (buffer (find-file-noselect (defjump--target item))))
    (if other-window
        (pop-to-buffer buffer t)
      (pop-to-buffer-same-window buffer))
    (defjump--go-to-landing line (nth 2 item))))

(defun defjump--next-error (n &optional reset)
  "Visit the Nth match from the current one (from the first with RESET).
This is the `next-error-function' of the list of matches."
  (when reset
    (goto-char (point-min)))
  (let ((start (point)))
    (forward-line n)
    (let ((item (get-text-property (point) 'defjump-item)))
      (unless item
        (goto-char start)
        (user-error "No more matches"))
      (let ((window (get-buffer-window (current-buffer) t)))
        (when window
          (set-window-point window (point))))
      (defjump--visit item (eq (window-buffer) (current-buffer))))))

(defun defjump-visit-match ()
  "Visit the match on the line at point."
  (interactive)
  (let ((item (get-text-property (line-beginning-position) 'defjump-item)))
    (unless item
      (user-error "No match on this line"))
    (setq next-error-last-buffer (current-buffer))
    (defjump--visit item t)))

(defvar defjump-list-mode-map
  (let ((map (make-sparse-keymap)))
    (define-key map (kbd "RET") #'defjump-visit-match)
    (define-key map (kbd "n") #'next-error-no-select)
    (define-key map (kbd "p") #'previous-error-no-select)
    map)
  "Keys of the list of matches.")

(define-derived-mode defjump-list-mode special-mode "Defjump"
  "The definitions that a defjump pattern matched, one a line."
  (setq next-error-function #'defjump--next-error))

;;;###autoload
(defun defjump (pattern)
  "Jump to the definition of the C function that PATTERN names."
  (interactive
   (let ((word (thing-at-point 'symbol t)))
     (list (read-string (if word
                            (format "Defjump pattern (default %s): " word)
                          "Defjump pattern: ")
                        nil nil word))))
  (let* ((directory (file-name-unquote default-directory))
         (result (defjump--matches pattern))
         (items (car result)))
    (cond
     ((null items)
      (user-error "%s" (if (string-empty-p (cdr result)) "defjump: no match" (cdr result))))
     ((= (length items) 1)
      (defjump--visit (car items)))
     (t
      (let ((buffer (get-buffer-create "*defjump*")))
        (with-current-buffer buffer
          (let ((inhibit-read-only t))
            (erase-buffer)
            (dolist (item items)
              (insert (propertize (format "%s:%d:%s" (nth 0 item) (nth 1 item) (nth 2 item))
                                  'defjump-item item)
                      "\n")))
          (defjump-list-mode)
          (setq default-directory directory)
          (goto-char (point-min)))
        (display-buffer buffer)
        (setq next-error-last-buffer buffer)
        ;; The first match.
        (next-error 0 t))))
    (unless (string-empty-p (cdr result))
      (message "%s" (cdr result)))))

;; The xref backend.

(cl-defstruct (defjump--location (:constructor defjump--make-location (item)))
  "The place of a match: its ITEM, as `defjump--item' makes it."
  item)

(cl-defmethod xref-location-group ((location defjump--location))
  (file-name-unquote (defjump--true-name (defjump--location-item location))))

(cl-defmethod xref-location-line ((location defjump--location))
  ;; A file gone since defjump looked has no line; visiting it tells why.
  (condition-case nil
      (defjump--landing-line (defjump--location-item location))
    (user-error nil)))

(cl-defmethod xref-location-marker ((location defjump--location))
  (let* ((item (defjump--location-item location))
         (line (defjump--landing-line item)))
    (with-current-buffer (find-file-noselect (defjump--target item))
      (save-restriction
        (save-excursion
          (defjump--go-to-landing line (nth 2 item))
          (point-marker))))))

(defun defjump--xrefs (pattern)
  "The xref items of the matches of PATTERN."
  (let ((result (defjump--matches pattern)))
    (unless (string-empty-p (cdr result))
      (message "%s" (cdr result)))
    (mapcar (lambda (item) (xref-make (nth 2 item) (defjump--make-location item)))
            (car result))))

;;;###autoload
(defun defjump-xref-backend ()
  "The xref backend of defjump, for `xref-backend-functions'.
It serves a buffer whose directory, or one above it, holds funcs.txt: above
its true name, as defjump climbs."
  (and (not (file-remote-p default-directory))
       (locate-dominating-file (file-truename default-directory) "funcs.txt")
       'defjump))

(cl-defmethod xref-backend-definitions ((_backend (eql defjump)) identifier)
  (defjump--xrefs (defjump--literal identifier)))

(cl-defmethod xref-backend-apropos ((_backend (eql defjump)) pattern)
  (defjump--xrefs (if (string-match-p "[*?[]" pattern) pattern (concat "*" pattern "*"))))

(cl-defmethod xref-backend-identifier-completion-table ((_backend (eql defjump)))
  (completion-table-dynamic
   (lambda (prefix)
     (condition-case nil
         (delete-dups (mapcar (lambda (item) (nth 2 item))
                              (car (defjump--matches (concat (defjump--literal prefix) "*")))))
       (user-error nil)))))

;; The index brought up to date after a save.

(defun defjump--mkxref-word (name)
  "The word that names the file NAME to mkxref -u, or nil when none can.
It has ./ in front of a name that begins with `-', and is quoted when it
holds a character that mkxref's own command line takes for a wildcard or a
quote."
  (let ((word (if (string-prefix-p "-" name) (concat "./" name) name)))
    (if (not (string-match-p "[*?['\"`]" word))
        word
      (let ((quote (seq-find (lambda (q) (not (seq-contains-p word q))) '(?' ?\" ?`))))
        (and quote (concat (string quote) word (string quote)))))))

(defun defjump--file-name-bytes (name)
  "The bytes of the file name NAME, as funcs.txt holds them."
  (encode-coding-string name (or file-name-coding-system default-file-name-coding-system)))

(defun defjump--heading-regexp (path)
  "A regexp for the heading lines of funcs.txt that name PATH.
PATH is relative, or absolute when it begins with /; a heading may spell
it with `.' components and repeated `/', as mkxref -u takes them."
  (let ((components (seq-remove (lambda (c) (member c '("" ".")))
                                (split-string (defjump--file-name-bytes path) "/")))
        (between "/+\\(?:\\./+\\)*"))
    (concat "^[ \t]*" (if (string-prefix-p "/" path) between "\\(?:\\./+\\)*")
            (mapconcat #'regexp-quote components between)
            ":\\(?:[ \t\r].*\\)?$")))

(defun defjump--update-word (directory tail)
  "The word for mkxref -u that names the file TAIL of DIRECTORY, or nil.
DIRECTORY is a true name.  It is nil when the nearest funcs.txt at or above
DIRECTORY (or none) has no section for the file; a section's heading is
relative to the index's directory, or absolute."
  (let ((index-directory (directory-file-name directory))
        (below nil)
        (index nil))
    (while (not index)
      (let ((name (concat "/:" (expand-file-name "funcs.txt" index-directory)))
            (parent (directory-file-name (file-name-directory index-directory))))
        (cond ((or (file-exists-p name) (file-symlink-p name)) (setq index name))
              ((equal parent index-directory) (setq index 'none))
              (t (push (file-name-nondirectory index-directory) below)
                 (setq index-directory parent)))))
    (when (and (stringp index) (file-regular-p index) (file-readable-p index)
               (<= (file-attribute-size (file-attributes index)) defjump--index-limit))
      (with-temp-buffer
        (set-buffer-multibyte nil)
        (insert-file-contents-literally index)
        (let* ((case-fold-search nil)
               (absolute (expand-file-name tail directory))
               (relative-regexp (defjump--heading-regexp
                                 (string-join (append below (list tail)) "/")))
               (absolute-regexp (defjump--heading-regexp absolute))
               (candidate (concat (defjump--file-name-bytes tail) ":"))
               (word nil))
          ;; The lines that hold the file's own name and a `:' are few: each
          ;; is looked at closely.
          (goto-char (point-min))
          (while (and (not word) (search-forward candidate nil t))
            (beginning-of-line)
            (cond ((looking-at relative-regexp) (setq word (defjump--mkxref-word tail)))
                  ((looking-at absolute-regexp) (setq word (defjump--mkxref-word absolute))))
            (forward-line 1))
          word)))))

(defvar defjump--updates (make-hash-table :test #'equal)
  "The runs of mkxref -u under way, by directory and word.
The value is `again' when the file was saved once more while it ran.")

(defun defjump--update-output (errors text)
  "Show what mkxref -u wrote on standard error, TEXT, but its wait.
ERRORS is the pipe it came through; it keeps whether anything was shown."
  (dolist (line (split-string text "\n" t))
    (unless (equal line "waiting for another mkxref in this directory")
      (process-put errors 'defjump-said t)
      (message "mkxref: %s" line))))

(defun defjump--start-update (directory word)
  "Run mkxref -u WORD in DIRECTORY, a true name, in the background."
  (let ((key (cons directory word)))
    (if (gethash key defjump--updates)
        (puthash key 'again defjump--updates)
      (let ((default-directory (file-name-as-directory (concat "/:" directory))))
        ;; The run has ended when mkxref has exited and its standard error
        ;; has been read to its end, in either order.
        (let ((errors (make-pipe-process
                       :name "mkxref errors" :noquery t :filter #'defjump--update-output
                       :sentinel (lambda (errors _event)
                                   (unless (process-live-p errors)
                                     (process-put errors 'defjump-closed t)
                                     (defjump--update-ended errors directory word))))))
          (condition-case err
              (progn
                (make-process
                 :name "mkxref" :command (list defjump-mkxref-program "-u" word)
                 :connection-type 'pipe :noquery t :filter #'ignore :stderr errors
                 :sentinel (lambda (process _event)
                             (unless (process-live-p process)
                               (process-put errors 'defjump-status (process-exit-status process))
                               (defjump--update-ended errors directory word))))
                (puthash key t defjump--updates))
            (error (delete-process errors)
                   (message "defjump: %s cannot be started: %s" defjump-mkxref-program
                            (error-message-string err)))))))))

(defun defjump--update-ended (errors directory word)
  "After the run of mkxref -u WORD in DIRECTORY: tell a failure, run again.
ERRORS is the pipe of its standard error; nothing is done before the run
has exited and that pipe has closed, and nothing after the first time."
  (let ((status (process-get errors 'defjump-status))
        (key (cons directory word)))
    (when (and status (process-get errors 'defjump-closed)
               (not (process-get errors 'defjump-done)))
      (process-put errors 'defjump-done t)
      (let ((again (eq (gethash key defjump--updates) 'again)))
        (remhash key defjump--updates)
        (unless (or (eq status 0) (process-get errors 'defjump-said))
          (message "mkxref -u %s: exit status %s" word status))
        (when again
          (defjump--start-update directory word))))))

(defun defjump--after-save ()
  "Bring the index's section of the file just saved up to date, in the background.
This is on `after-save-hook'; `defjump-update-on-save' turns it off."
  (let ((file (and buffer-file-name (file-name-unquote buffer-file-name)))
        (case-fold-search nil))
    (when (and defjump-update-on-save file
               (string-match-p "\\.[ch]\\'" file)
               (not (file-remote-p buffer-file-name)))
      (let* ((directory (file-truename (file-name-directory buffer-file-name)))
             (word (defjump--update-word (file-name-unquote directory)
                                         (file-name-nondirectory file))))
        (when word
          (defjump--start-update (directory-file-name (file-name-unquote directory)) word))))))

(add-hook 'after-save-hook #'defjump--after-save)

(provide 'defjump)

;;; defjump.el ends here
